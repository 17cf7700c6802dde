#pragma once
// The weather's command-line self test: the bar text's metrics, the
// overflow verdict and what the clock carries, the feels-like temperature,
// the forecast symbols and the default place. It runs offline, on the
// calling (main) thread, and writes no setting and no file.
namespace orv::WeatherSelfTest {

// 0 when every check passed, else 1. `live` asks for the live fetches.
int run(bool live);

} // namespace orv::WeatherSelfTest

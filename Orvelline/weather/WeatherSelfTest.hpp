#pragma once
// The weather's command-line self test: the bar text's metrics, the
// overflow verdict and what the clock carries, the feels-like temperature,
// the forecast symbols, the proxy's condition codes and compass, coverage
// and attribution, the default place and the User-Agent, offline; with
// `live`, one fetch from each service. The offline checks write no setting
// and no file; the live fetches keep their grid cache in a scratch suite.
namespace orv::WeatherSelfTest {

// 0 when every check passed, else 1. `live` asks for the live fetches.
int run(bool live);

} // namespace orv::WeatherSelfTest

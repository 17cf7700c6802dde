#pragma once
// The Bluetooth item. So far its self test, which the battery self test
// runs among its neighbours: the reading, the companion links, the system
// icon's bits and the bar looks on a fixed reading. Changes nothing.
#include "Orvelline/battery/BatterySelfTest.hpp"

namespace orv::BluetoothItem {

void selfTest(const BatterySelfTest::Check& check);

} // namespace orv::BluetoothItem

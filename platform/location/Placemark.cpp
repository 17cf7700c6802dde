// The geocoder's value types are plain data; this file gives the facility
// its library until the geocoder itself lands here.
#include "platform/location/Placemark.hpp"

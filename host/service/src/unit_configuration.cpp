#include "service/unit_configuration.h"

namespace qorservice {

namespace {

// Qor_DatabaseId and Qor_DatabaseFormat of package/qor-adapters.inf.
constexpr WINBIO_UUID kDatabaseId = {
    0xAE213B7E, 0x621C, 0x4322, {0xB9, 0xE9, 0x4E, 0x81, 0x18, 0x04, 0x7B, 0x88}};
constexpr WINBIO_UUID kDatabaseFormat = {
    0xFDDE9765, 0x2F3E, 0x4888, {0x98, 0x37, 0xA9, 0x68, 0x52, 0xBD, 0xE3, 0xB8}};
constexpr SIZE_T kInitialSize = 0x20;

}  // namespace

UnitConfiguration PackageConfiguration(const std::wstring& filePath) {
    UnitConfiguration configuration;
    // Basic, as the INF writes it. The service only passes the mode to
    // SetMode, which the sensor adapter accepts for basic and advanced alike
    // without changing what it does: the chip matches whatever the mode, so
    // nothing is gained by another mode, and an installed unit's configuration
    // stays as it was.
    configuration.sensorMode = WINBIO_SENSOR_BASIC_MODE;
    configuration.systemSensor = true;
    configuration.databaseId = kDatabaseId;
    configuration.databaseFormat = kDatabaseFormat;
    configuration.autoCreate = true;
    configuration.initialSize = kInitialSize;
    configuration.filePath = filePath;
    return configuration;
}

}  // namespace qorservice

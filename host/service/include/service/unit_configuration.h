// What the biometric service reads from a device's registry configuration
// before it builds a unit: the sensor's mode and pool, and the template
// database it opens (or creates) for the unit.
#pragma once

#include <string>

#include "wbf.h"

namespace qorservice {

struct UnitConfiguration {
    WINBIO_SENSOR_MODE sensorMode = WINBIO_SENSOR_BASIC_MODE;  // SensorMode
    bool systemSensor = true;                                  // SystemSensor: the system pool
    WINBIO_UUID databaseId = {};                               // DatabaseId
    WINBIO_UUID databaseFormat = {};                           // the database key's Format
    bool autoCreate = true;                                    // AutoCreate
    SIZE_T initialSize = 0;                                    // InitialSize
    std::wstring filePath;                                     // FilePath
    std::wstring connectionString;                             // ConnectionString
    // False only for the command line's requests that need no database
    // (control requests, status, power, erase): a failed open then leaves the
    // unit without one. The service builds no such unit.
    bool databaseRequired = true;
};

// The values the package's INF writes, with the database at `filePath`.
UnitConfiguration PackageConfiguration(const std::wstring& filePath);

}  // namespace qorservice

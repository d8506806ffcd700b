// A library that exports the sensor adapter's query but makes no driver call:
// the host must refuse it, since no import of DeviceIoControl can be redirected.
extern "C" __declspec(dllexport) long WbioQuerySensorInterface(void** table) {
    *table = nullptr;
    return 0x80004005L;
}

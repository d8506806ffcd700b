/*
 * Drains the device's outstanding requests before calling the driver's optional Close callback.
 */
#include "device_object.h"

#include "io_requests.h"

namespace winplat {

void DeviceObject::OnClose() {
    DrainDevice(*this);
    if (m_driver.Close != nullptr) {
        m_driver.Close(m_driver.Context);
    }
}

}  // namespace winplat

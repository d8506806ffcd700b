// The administrator's erase of the unit's database.
#include "service_operation.h"

namespace qorservice {

// Runs through Operation, so a unit without an open session refuses it; an open enrollment refuses
// it as busy.
HRESULT ServiceUnit::EraseDatabase() {
    return Operation<ResultOnly>([&]() {
               if (m_enrollment) {
                   return ResultOnly{WINBIO_E_DEVICE_BUSY};
               }
               // The slot takes a non-const pointer, so it gets a copy and m_configuration keeps
               // its id.
               WINBIO_UUID id = m_configuration.databaseId;
               return ResultOnly{
                   Call("StorageAdapterEraseDatabase",
                        Storage().EraseDatabase(P(), &id, m_configuration.filePath.c_str(),
                                                m_configuration.connectionString.c_str()))};
           })
        .result;
}

}  // namespace qorservice

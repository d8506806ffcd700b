// The export, the interface table and the lifecycle slots.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "loaded_adapter.h"
#include "scripted_driver.h"
#include "sensor_log.h"

namespace {

// RTLD_NOLOAD yields a handle only for a library that is already in the process, so SensorTable()
// must have run before this. The function pointer stays usable after dlclose because LoadTable()
// never closes its own handle.
PWBIO_QUERY_SENSOR_INTERFACE_FN QueryFunction() {
    void* library = dlopen(SensorAdapterPath(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    EXPECT_NE(library, nullptr);
    auto query = reinterpret_cast<PWBIO_QUERY_SENSOR_INTERFACE_FN>(
        dlsym(library, "WbioQuerySensorInterface"));
    dlclose(library);  // drops only the reference taken here
    return query;
}

TEST(SensorExport, HandsOutTheStaticTableAndLogsItsVersion) {
    ScriptedDriver driver;
    TestPipeline pipeline(driver.Handle());  // gives the log a file
    // Starts reading after the pipeline exists, because the first use of SensorTable() calls the
    // same export. The two version lines expected below then come from this test's own calls.
    const SensorLogReader log;
    const PWBIO_QUERY_SENSOR_INTERFACE_FN query = QueryFunction();
    ASSERT_NE(query, nullptr);

    EXPECT_EQ(query(nullptr), E_POINTER);
    PWINBIO_SENSOR_INTERFACE first = nullptr;
    PWINBIO_SENSOR_INTERFACE second = nullptr;
    ASSERT_EQ(query(&first), S_OK);
    ASSERT_EQ(query(&second), S_OK);

    EXPECT_EQ(first, second);
    // Compares addresses, not contents: each query must lead to the one table that the fixtures
    // already use.
    EXPECT_EQ(first, &SensorTable());
    // The null call logs nothing; each good call logs one version line.
    EXPECT_EQ(log.Messages("WbioQuerySensorInterface"),
              (std::vector<std::string>{"Implementing interface version 6.0",
                                        "Implementing interface version 6.0"}));
}

TEST(SensorExport, TableDescribesASensorAdapterWithEverySlotFilled) {
    const WINBIO_SENSOR_INTERFACE& table = SensorTable();
    EXPECT_EQ(table.Version.MajorVersion, 6);
    EXPECT_EQ(table.Version.MinorVersion, 0);
    EXPECT_EQ(table.Type, static_cast<WINBIO_ADAPTER_TYPE>(WINBIO_ADAPTER_TYPE_SENSOR));
    // The 31 slots checked below take 31 * 8 = 248 bytes, which leaves 32 of the 280 for the
    // fields in front of Attach.
    EXPECT_EQ(table.Size, 280u);
    const GUID zero{};
    EXPECT_NE(std::memcmp(&table.AdapterId, &zero, sizeof(GUID)), 0);

    constexpr size_t kFirstSlot = offsetof(WINBIO_SENSOR_INTERFACE, Attach);
    constexpr size_t kSlots = (sizeof(WINBIO_SENSOR_INTERFACE) - kFirstSlot) / sizeof(void*);
    static_assert(kSlots == 31);
    for (size_t slot = 0; slot < kSlots; ++slot) {
        void* entry = nullptr;
        // The slots have different function types, so each is copied out as a plain pointer from
        // its byte offset. Slot 2, for example, is read 16 bytes after Attach.
        std::memcpy(&entry, reinterpret_cast<const char*>(&table) + kFirstSlot + slot * 8,
                    sizeof(entry));
        EXPECT_NE(entry, nullptr) << "slot " << slot;
    }
}

TEST(SensorLifecycle, AttachCreatesAContextDetachRemovesIt) {
    ScriptedDriver driver;
    // Passes false so that the constructor does not attach and the test can make the first Attach
    // itself.
    TestPipeline pipeline(driver.Handle(), nullptr, false);
    const WINBIO_SENSOR_INTERFACE& t = pipeline.table();

    ASSERT_EQ(t.Attach(pipeline.get()), S_OK);
    PWINIBIO_SENSOR_CONTEXT first = pipeline->SensorContext;
    ASSERT_NE(first, nullptr);
    // A second Attach leaves the first context in place.
    EXPECT_EQ(t.Attach(pipeline.get()), WINBIO_E_INVALID_DEVICE_STATE);
    EXPECT_EQ(pipeline->SensorContext, first);

    EXPECT_EQ(t.Detach(pipeline.get()), S_OK);
    EXPECT_EQ(pipeline->SensorContext, nullptr);
    // With the context gone, a second Detach is refused with the same code as a second Attach.
    EXPECT_EQ(t.Detach(pipeline.get()), WINBIO_E_INVALID_DEVICE_STATE);
    // Attach talks to nobody.
    EXPECT_TRUE(driver.Requests().empty());
}

TEST(SensorLifecycle, PipelinesHaveContextsOfTheirOwn) {
    ScriptedDriver driver;
    TestPipeline a(driver.Handle());
    TestPipeline b(driver.Handle());
    EXPECT_NE(a->SensorContext, b->SensorContext);
    // Detaching one pipeline must leave the other usable, which the ClearContext call on b shows.
    // The destructor of a then finds no context and does not detach again.
    ASSERT_EQ(a.table().Detach(a.get()), S_OK);
    EXPECT_EQ(b.table().ClearContext(b.get()), S_OK);
}

TEST(SensorLifecycle, EveryAttachOpensALogFileEvenWhenItFails) {
    ScriptedDriver driver;
    TestPipeline pipeline(driver.Handle(), nullptr, false);
    // Counted before the call, since Attach may add a file. When no file exists yet, the reader
    // starts at offset 0 and still sees all lines of this Attach.
    const size_t before = SensorLogFiles().size();
    const SensorLogReader log;
    ASSERT_EQ(pipeline.table().Attach(nullptr), E_POINTER);
    const std::vector<std::string> messages = log.Messages("SensorAdapterAttach");

    // Within one second the new name may already exist; then no new file appears.
    EXPECT_GE(SensorLogFiles().size(), before);
    EXPECT_GE(SensorLogFiles().size(), 1u);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "->");
    // Only the start of the line is compared, because the build time after it changes from build
    // to build.
    EXPECT_EQ(messages[1].rfind("SensorAdapter build time = ", 0), 0u) << messages[1];
    // This is E_POINTER, the value Attach returned for the null pipeline.
    EXPECT_EQ(messages[2], "hr: 0x80004003");
}

TEST(SensorLifecycle, QueryExtendedInfoWritesOnlyTheHead) {
    ScriptedDriver driver;
    TestPipeline pipeline(driver.Handle(), nullptr, false);  // no context needed
    WINBIO_EXTENDED_SENSOR_INFO info;
    // Both structures start with the same filler, so the comparison of the whole structure also
    // fails if the adapter touches a byte beyond the two fields set in expected.
    std::memset(&info, 0xA5, sizeof(info));
    WINBIO_EXTENDED_SENSOR_INFO expected;
    std::memset(&expected, 0xA5, sizeof(expected));
    expected.GenericSensorCapabilities = 0;
    expected.Factor = WINBIO_TYPE_FINGERPRINT;

    // The size of 8 covers just GenericSensorCapabilities and Factor, four bytes each, and is
    // enough for the call to succeed.
    ASSERT_EQ(pipeline.table().QueryExtendedInfo(pipeline.get(), &info, 8), S_OK);
    EXPECT_EQ(std::memcmp(&info, &expected, sizeof(info)), 0);
}

}  // namespace

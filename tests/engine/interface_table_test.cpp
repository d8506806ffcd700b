// The export, the interface table, and the slots the engine does not support.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "engine_fixture.h"

namespace enginetest {
namespace {

// Checks the engine library from the outside in: the exported query function and the table it
// returns, then the dynamic symbols and dependencies of the built library, and last the table
// slots that answer E_NOTIMPL. Those slots are kept as data: an array pairs a log name with a
// lambda that calls one slot, and a parameterized test runs once per entry. That test attaches
// first and only then marks the log, clears the driver's requests and copies the pipeline, so
// whatever it finds afterwards comes from the slot call alone.
TEST(EngineExport, HandsOutTheStaticTableAndRefusesNull) {
    LogReader log;
    EXPECT_EQ(WbioQueryEngineInterface(nullptr), E_POINTER);
    EXPECT_FALSE(log.Contains("Implementing interface version"));

    PWINBIO_ENGINE_INTERFACE first = nullptr;
    PWINBIO_ENGINE_INTERFACE second = nullptr;
    ASSERT_EQ(WbioQueryEngineInterface(&first), S_OK);
    ASSERT_EQ(WbioQueryEngineInterface(&second), S_OK);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);

    EXPECT_EQ(first->Version.MajorVersion, 6);
    EXPECT_EQ(first->Version.MinorVersion, 0);
    EXPECT_EQ(first->Type, static_cast<ULONG>(WINBIO_ADAPTER_TYPE_ENGINE));
    // With 8-byte pointers the header takes 32 bytes: two 16-bit version numbers, a 32-bit type, a
    // 64-bit size and a 16-byte GUID. The 41 slots add 328, which gives 360. Adding or dropping a
    // slot changes this number and the loop bound below together.
    EXPECT_EQ(first->Size, 360u);
    const GUID zero = {};
    EXPECT_NE(std::memcmp(&first->AdapterId, &zero, sizeof(GUID)), 0);

    // All 41 slots are filled, each with its own function.
    const auto* slots =
        reinterpret_cast<void* const*>(reinterpret_cast<const uint8_t*>(first) + 32);
    // The walk goes by position, not by member name, so comparing a slot with those before it also
    // catches one function entered in two places.
    for (size_t i = 0; i < 41; ++i) {
        EXPECT_NE(slots[i], nullptr) << "slot " << i;
        for (size_t j = 0; j < i; ++j) {
            EXPECT_NE(slots[i], slots[j]) << "slots " << j << " and " << i;
        }
    }
}

TEST(EngineExport, LibraryExportsExactlyOneSymbolAndNeedsNoOtherDeliverable) {
    const std::string library = QOR_ENGINE_LIBRARY;
    auto run = [](const std::string& command) {
        std::string output;
        // If the pipe cannot open, or the tool prints nothing, the result is an empty string. That
        // fails both the symbol comparison and the libwinplat search, so a missing tool cannot
        // pass for a good library.
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            return output;
        }
        char buffer[512];
        while (fgets(buffer, sizeof(buffer), pipe) != nullptr) {
            output += buffer;
        }
        pclose(pipe);
        return output;
    };
    // For a defined symbol nm prints address, type and name; awk keeps the name and grep drops
    // blank lines. The single quotes keep a path with spaces in one piece.
    const std::string symbols =
        run("nm -D --defined-only '" + library + "' | awk '{print $3}' | grep -v '^$'");
    EXPECT_EQ(symbols, "WbioQueryEngineInterface\n");
    const std::string needed = run("readelf -d '" + library + "' | grep NEEDED");
    EXPECT_NE(needed.find("libwinplat"), std::string::npos) << needed;
    for (const char* other : {"QorSensorAdapter", "QorStorageAdapter", "qorsim", "qorhost"}) {
        EXPECT_EQ(needed.find(other), std::string::npos) << needed;
    }
}

// Each unsupported slot logs its entry line only and touches no argument.
struct UnsupportedSlot {
    // Serves twice: whole, as the function name to look up in the log, and without its prefix, as
    // the gtest case name.
    const char* name;
    HRESULT (*call)(const WINBIO_ENGINE_INTERFACE&, PWINBIO_PIPELINE);
};

// gtest names a case by its name rather than by its bytes.
void PrintTo(const UnsupportedSlot& c, std::ostream* os) {
    *os << c.name;
}

// The lambdas capture nothing, which is what lets them convert to the plain function pointer in
// the struct. Apart from the pipeline they pass null and zero, so a slot that validated its
// arguments would answer something other than E_NOTIMPL.
const UnsupportedSlot kUnsupportedSlots[] = {
    {"EngineAdapterQueryHashAlgorithms",
     [](const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p) {
         return e.QueryHashAlgorithms(p, nullptr, nullptr, nullptr);
     }},
    {"EngineAdapterSetHashAlgorithm",
     [](const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p) {
         return e.SetHashAlgorithm(p, 0, nullptr);
     }},
    {"EngineAdapterExportEngineData",
     [](const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p) {
         return e.ExportEngineData(p, 0, nullptr, nullptr);
     }},
    {"EngineAdapterGetEnrollmentHash",
     [](const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p) {
         return e.GetEnrollmentHash(p, nullptr, nullptr);
     }},
    {"EngineAdapterReserved_1",
     [](const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p) { return e.Reserved_1(p, nullptr); }},
    {"EngineAdapterIdentifyAll",
     [](const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p) {
         return e.IdentifyAll(p, nullptr, nullptr);
     }},
    {"EngineAdapterSetEnrollmentSelector",
     [](const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p) {
         return e.SetEnrollmentSelector(p, 0);
     }},
    {"EngineAdapterSelectCalibrationFormat",
     [](const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p) {
         return e.SelectCalibrationFormat(p, nullptr, 0, nullptr, nullptr);
     }},
    {"EngineAdapterQueryCalibrationData",
     [](const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p) {
         return e.QueryCalibrationData(p, nullptr, nullptr, nullptr, 0);
     }},
    {"EngineAdapterSetAccountPolicy",
     [](const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p) {
         return e.SetAccountPolicy(p, nullptr, 0);
     }},
    {"EngineAdapterCreateKey",
     [](const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p) {
         return e.CreateKey(p, nullptr, 0, nullptr, 0, nullptr);
     }},
    {"EngineAdapterIdentifyFeatureSetSecure",
     [](const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p) {
         return e.IdentifyFeatureSetSecure(p, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr,
                                           nullptr, nullptr);
     }},
    {"EngineAdapterAcceptPrivateSensorTypeInfo",
     [](const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p) {
         return e.AcceptPrivateSensorTypeInfo(p, nullptr, 0);
     }},
};

class UnsupportedSlots : public EngineFixture,
                         public ::testing::WithParamInterface<UnsupportedSlot> {};

TEST_P(UnsupportedSlots, LogEntryOnlyAndReturnNotImplemented) {
    ASSERT_EQ(Attach(), S_OK);
    const WINBIO_PIPELINE before = pipeline;
    log.Mark();
    driver.ClearRequests();

    EXPECT_EQ(GetParam().call(*engine, &pipeline), E_NOTIMPL);

    // Compares the whole list, so a missing entry line and an additional exit line both fail.
    EXPECT_EQ(log.Messages(GetParam().name), std::vector<std::string>{"->"});
    EXPECT_TRUE(driver.Requests().empty());
    EXPECT_EQ(std::memcmp(&before, &pipeline, sizeof(pipeline)), 0);
}

// Skips the 13 characters of "EngineAdapter", so "EngineAdapterCreateKey" becomes the case
// CreateKey. An entry without that prefix would get a mangled name.
INSTANTIATE_TEST_SUITE_P(Engine, UnsupportedSlots, ::testing::ValuesIn(kUnsupportedSlots),
                         [](const auto& info) { return std::string(info.param.name + 13); });

}  // namespace
}  // namespace enginetest

// Loading adapter libraries as the service does, and refusing faulty ones with
// an error that says what is wrong.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "host/adapter_library.h"
#include "host/loaded_adapters.h"

namespace {

using qorhost::AdapterKind;
using qorhost::AdapterLibrary;
using qorhost::LoadError;
using qorhost::LoadFailure;

// Joins the name to FAKE_LIB_DIR, which the build must define as a string literal. It does not
// look for the file, so the MissingFile case can use it to form a path to a library that does not
// exist.
std::string Fake(const std::string& name) {
    return std::string(FAKE_LIB_DIR) + "/" + name + ".so";
}

// Asks the dynamic linker itself whether the library is resident, so the tests see real loads and
// unloads and do not have to rely on what AdapterLibrary reports about itself.
bool IsLoaded(const std::string& path) {
    // RTLD_NOLOAD makes dlopen return a handle only for a library that is already resident.
    // Without it the probe would load the file and the answer would be true for any valid library.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    // A successful probe adds a reference to the library. Unless it is given back here, the
    // library would stay resident after its owner lets go, and later checks for unloading would
    // fail.
    dlclose(handle);
    return true;
}

struct GoodCase {
    const char* name;
    AdapterKind kind;
    const char* library;
};

class GoodLibraryTest : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodLibraryTest, LoadsChecksAndUnloadsOnDestruction) {
    const std::string path = Fake(GetParam().library);
    // Starts with a failure already set, so the test also proves that a successful Load clears an
    // error left over from an earlier call.
    LoadError error{LoadFailure::MissingFile, "stale"};
    auto library = AdapterLibrary::Load(GetParam().kind, path, &error);
    // Stops the test here on failure, because the lines below dereference the library.
    ASSERT_TRUE(library) << error.message;
    EXPECT_FALSE(error);
    EXPECT_EQ(library->Kind(), GetParam().kind);
    EXPECT_EQ(library->Path(), path);
    // Exactly the accessor of its kind hands out the table.
    const void* tables[] = {library->SensorInterface(), library->EngineInterface(),
                            library->StorageInterface()};
    // The kind's number serves as an index, so the enumerators must keep the values 0, 1 and 2 in
    // the order sensor, engine, storage. For the engine case, k == 1 must give a table and k == 0
    // and k == 2 must give null.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(tables[k] != nullptr, k == static_cast<int>(GetParam().kind)) << k;
    }
    EXPECT_TRUE(IsLoaded(path));
    // Destroying the owner must drop the last reference. The pointers in tables are not used after
    // this point, since the library they came from is gone.
    library.reset();
    EXPECT_FALSE(IsLoaded(path));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, GoodLibraryTest,
    ::testing::Values(GoodCase{"Sensor", AdapterKind::Sensor, "fake_sensor_good"},
                      GoodCase{"Engine", AdapterKind::Engine, "fake_engine_good"},
                      GoodCase{"Storage", AdapterKind::Storage, "fake_storage_good"}),
    [](const auto& info) { return std::string(info.param.name); });

// One refused library: what is asked for, and the failure code and message text it must produce.
// The path is a std::string because Fake builds it at run time.
struct BadCase {
    const char* name;
    AdapterKind kind;
    std::string path;
    LoadFailure failure;
    const char* text;  // must appear in the message
};

class BadLibraryTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadLibraryTest, IsRefusedWithAClearError) {
    const BadCase& c = GetParam();
    LoadError error;
    auto library = AdapterLibrary::Load(c.kind, c.path, &error);
    EXPECT_FALSE(library);
    // The code and the text are checked apart, since callers may branch on the failure while
    // people read the message. The message must also carry the path, so that the faulty file can
    // be found.
    EXPECT_EQ(error.failure, c.failure);
    EXPECT_NE(error.message.find(c.text), std::string::npos) << error.message;
    EXPECT_NE(error.message.find(c.path), std::string::npos) << error.message;
    // For MissingFile this holds trivially. For the cases whose library does open, it shows that
    // the refusal gave the handle back.
    EXPECT_FALSE(IsLoaded(c.path)) << "a refused library is unloaded again";
}

// ExportOfAnotherKind offers the good engine library as a storage adapter, so nothing but the
// requested kind makes it fail. In WrongSize the expected 272 bytes are a 32-byte head plus 30
// slots of 8 bytes, and 264 is one slot less. The expected texts hold slot numbers and names, so a
// change to the wording or to a table layout shows up here.
INSTANTIATE_TEST_SUITE_P(
    Faults, BadLibraryTest,
    ::testing::Values(
        BadCase{"MissingFile", AdapterKind::Sensor, Fake("no_such_adapter"),
                LoadFailure::MissingFile, "cannot load the sensor adapter: no file at"},
        BadCase{"MissingExport", AdapterKind::Sensor, Fake("fake_sensor_no_export"),
                LoadFailure::MissingExport, "does not export WbioQuerySensorInterface"},
        BadCase{"ExportOfAnotherKind", AdapterKind::Storage, Fake("fake_engine_good"),
                LoadFailure::MissingExport, "does not export WbioQueryStorageInterface"},
        BadCase{"ExportFails", AdapterKind::Sensor, Fake("fake_sensor_query_fails"),
                LoadFailure::QueryFailed, "failed with 0x80004005"},
        BadCase{"NoTable", AdapterKind::Sensor, Fake("fake_sensor_no_table"),
                LoadFailure::QueryFailed, "handed out no table"},
        BadCase{"WrongVersion", AdapterKind::Sensor, Fake("fake_sensor_wrong_version"),
                LoadFailure::WrongVersion, "interface version 7.0, expected 6.0"},
        BadCase{"WrongType", AdapterKind::Engine, Fake("fake_engine_wrong_type"),
                LoadFailure::WrongType, "adapter type 7, expected 2 (engine)"},
        BadCase{"WrongSize", AdapterKind::Storage, Fake("fake_storage_wrong_size"),
                LoadFailure::WrongSize, "table size 264, expected 272"},
        BadCase{"EmptySlot", AdapterKind::Sensor, Fake("fake_sensor_empty_slot"),
                LoadFailure::EmptySlot, "slot 12 (PushDataToEngine) is empty"}),
    [](const auto& info) { return std::string(info.param.name); });

// The file exists but is plain text, which must be told apart from MissingFile.
TEST(Loader, FileThatIsNoLibraryIsRefused) {
    const std::string path = ::testing::TempDir() + "not_a_library.so";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Load opens it.
    std::ofstream(path) << "plain text\n";
    LoadError error;
    EXPECT_FALSE(AdapterLibrary::Load(AdapterKind::Engine, path, &error));
    EXPECT_EQ(error.failure, LoadFailure::NotALibrary);
    // Pins the start of the message, with kind and quoted path, and leaves the rest open.
    EXPECT_NE(error.message.find("cannot load the engine adapter '" + path + "'"),
              std::string::npos)
        << error.message;
    std::remove(path.c_str());
}

// An empty path means that the adapter is left out, not that it is at fault: the call succeeds and
// the table of that kind stays null.
TEST(Loader, LoadsASetAndLeavesOutAdaptersWithoutAPath) {
    qorhost::LoadedAdapters loaded;
    // A LoadError converts to true when it holds a failure, so false means the whole set was
    // accepted.
    ASSERT_FALSE(
        qorhost::LoadAdapters({Fake("fake_sensor_good"), "", Fake("fake_storage_good")}, &loaded));
    const auto tables = loaded.Tables();
    EXPECT_NE(tables.sensor, nullptr);
    EXPECT_EQ(tables.engine, nullptr);
    EXPECT_NE(tables.storage, nullptr);
}

// The sensor library is good and loads before the engine library is refused for its type, so this
// covers undoing work already done as well as reporting the fault.
TEST(Loader, SetStopsAtTheFirstFaultAndUnloadsWhatItLoaded) {
    qorhost::LoadedAdapters loaded;
    const LoadError error = qorhost::LoadAdapters(
        {Fake("fake_sensor_good"), Fake("fake_engine_wrong_type"), Fake("fake_storage_good")},
        &loaded);
    EXPECT_EQ(error.failure, LoadFailure::WrongType);
    // The caller must not be left with half a set. The owner is empty, and the probe below
    // confirms that the library behind it is gone too.
    EXPECT_FALSE(loaded.sensor);
    EXPECT_FALSE(IsLoaded(Fake("fake_sensor_good")));
    // The storage library is good, so it would be resident here if loading had gone on past the
    // engine and kept the result.
    EXPECT_FALSE(IsLoaded(Fake("fake_storage_good")));
}

TEST(Loader, DefaultPathsNameThisProjectsLibraries) {
    // The directory is given without a trailing slash, so the separator has to be added by the
    // function.
    const auto paths = qorhost::DefaultAdapterPaths("/opt/qor/lib");
    EXPECT_EQ(paths.sensor, "/opt/qor/lib/QorSensorAdapter.so");
    EXPECT_EQ(paths.engine, "/opt/qor/lib/QorEngineAdapter.so");
    EXPECT_EQ(paths.storage, "/opt/qor/lib/QorStorageAdapter.so");
}

}  // namespace

// The shipped fragment passes, and each fault a merge or an edit could bring
// into it is named: every case changes one thing in the shipped text.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "adapter_fragment_check.h"

namespace qor::package {
namespace {

// These must match the names in the shipped fragment, both in its copy section and in its adapter
// binary values.
const AdapterFiles kFiles = {"QorSensorAdapter.dll", "QorEngineAdapter.dll",
                             "QorStorageAdapter.dll"};

// A file that cannot be opened gives an empty string and no error, so callers test the text before
// relying on it. Binary mode keeps the line ends as they are in the file, which matters to the
// faults that search for "\n".
std::string ShippedFragment() {
    std::ifstream file(QOR_INF_FRAGMENT, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Ends each message with a newline, so an empty list becomes "" and a failed expectation prints
// the whole list.
std::string Joined(const std::vector<std::string>& problems) {
    std::string joined;
    for (const auto& problem : problems) {
        joined += problem + "\n";
    }
    return joined;
}

TEST(AdapterFragment, ShippedFragmentHolds) {
    const std::string text = ShippedFragment();
    // Tells an unreadable file apart from a faulty fragment. Without this stop, empty text would
    // bring a long list of missing values that hides the real cause.
    ASSERT_NE(text.find("[Strings]"), std::string::npos) << "cannot read " << QOR_INF_FRAGMENT;
    EXPECT_EQ(Joined(CheckAdapterFragment(InfDocument::Parse(text), kFiles)), "");
}

TEST(AdapterFragment, NamesTheOtherFileNamesOfABuild) {
    // Only the sensor's name differs, and the fragment holds that name in two places that are
    // checked separately: the copy section and SensorAdapterBinary. Both messages are expected, so
    // a build that renames a DLL learns of each place to change.
    const AdapterFiles renamed = {"QorSensorAdapter64.dll", kFiles.engine, kFiles.storage};
    const std::string problems =
        Joined(CheckAdapterFragment(InfDocument::Parse(ShippedFragment()), renamed));
    EXPECT_NE(problems.find("other files than QorSensorAdapter64.dll"), std::string::npos)
        << problems;
    EXPECT_NE(problems.find("SensorAdapterBinary is \"QorSensorAdapter.dll\", not "
                            "\"QorSensorAdapter64.dll\""),
              std::string::npos)
        << problems;
}

// One textual edit and the message it must cause. An empty `to` deletes the text, as the cases for
// missing values do.
struct Fault {
    const char* what;
    std::string from;   // text of the shipped fragment
    std::string to;     // what it becomes
    std::string named;  // a piece of the message that must name the fault
};

class FragmentFault : public testing::TestWithParam<Fault> {};

// Edits a fresh copy of the shipped text for each case, so the faults cannot influence one
// another.
TEST_P(FragmentFault, IsNamed) {
    const Fault& fault = GetParam();
    std::string text = ShippedFragment();
    // Only the first occurrence is replaced, so `from` must be specific enough to hit the intended
    // line. "[Qor_LogFolder.CopyFiles]" with its brackets finds the section header and not the key
    // of the same name in [DestinationDirs].
    const auto at = text.find(fault.from);
    // Stops a case whose text has gone from the fragment; replacing at npos would throw instead of
    // saying which text is absent.
    ASSERT_NE(at, std::string::npos) << "the fragment no longer holds: " << fault.from;
    text.replace(at, fault.from.size(), fault.to);
    const std::string problems = Joined(CheckAdapterFragment(InfDocument::Parse(text), kFiles));
    // Looks for a piece of the output rather than the whole, because one edit can cause several
    // messages. Deleting the log folder's destination reports the copy section without one and
    // also that no copy section creates the log folder.
    EXPECT_NE(problems.find(fault.named), std::string::npos) << fault.what << "\nproblems:\n"
                                                             << problems;
}

// Spelled as in the fragment's source, with the %Qor_DatabaseId% token still in place, because the
// faults edit the text before it is parsed. Expected messages show the substituted value instead.
const std::string kDb =
    "HKLM,System\\CurrentControlSet\\Services\\WbioSrvc\\Databases\\{%Qor_DatabaseId%},";
const std::string kConfig = "HKR,WinBio\\Configurations\\0,";

// Several cases pin down distinctions the checker draws. InitialSize 20 is refused because 0x20 is
// 32. Exclusive with flags 0x00000001 fails on its type before its value is compared. The extra
// (A;;GR;;;WD) entry adds a third trustee, so the set is no longer BA and SY. The last argument
// names the cases by index, since test names cannot hold the spaces in `what`; inserting a case
// therefore renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Faults, FragmentFault,
    testing::Values(
        Fault{"an add-registry section misnamed", "AddReg = Qor_Database.AddReg",
              "AddReg = Qor_Databases.AddReg",
              "[Qor_Adapters.NT] AddReg names [Qor_Databases.AddReg], which does not exist"},
        Fault{"a copy section without its destination",
              "Qor_LogFolder.CopyFiles = 16419,Velmora\\WBDI\n", "",
              "copy section [Qor_LogFolder.CopyFiles] has no destination"},
        Fault{"a destination for a section that is gone", "[Qor_LogFolder.CopyFiles]",
              "[Qor_LogFolders.CopyFiles]",
              "[DestinationDirs] names [Qor_LogFolder.CopyFiles], which does not exist"},
        Fault{"the adapters copied into System32", "= 11,WinBioPlugIns", "= 11",
              "no copy section copies the adapters to 11,WinBioPlugIns"},
        Fault{"the log folder misspelt", "16419,Velmora\\WBDI", "16419,Velmora\\WDBI",
              "no copy section creates the log folder"},
        Fault{"an adapter not copied", "QorEngineAdapter.dll\nQorStorageAdapter.dll\n\n",
              "QorStorageAdapter.dll\n\n", "other files than"},
        Fault{"a copied file the disk does not list", "QorLogFolder.txt = 1\n", "",
              "QorLogFolder.txt is copied but not listed in [SourceDisksFiles]"},
        Fault{"a binary name from another build", "\"QorStorageAdapter.dll\"",
              "\"libQorStorageAdapter.dll\"",
              "StorageAdapterBinary is \"libQorStorageAdapter.dll\", not "
              "\"QorStorageAdapter.dll\""},
        Fault{"the DatabaseId written literally, and differently, in the database key",
              kDb + "AutoName",
              "HKLM,System\\CurrentControlSet\\Services\\WbioSrvc\\Databases\\"
              "{AE213B7E-621C-4322-B9E9-4E8118047B89},AutoName",
              "the database must be registered once, under {AE213B7E-621C-4322-B9E9-"
              "4E8118047B88}"},
        Fault{"the DatabaseId in braces", "\"%Qor_DatabaseId%\"", "\"{%Qor_DatabaseId%}\"",
              "DatabaseId is \"{AE213B7E-621C-4322-B9E9-4E8118047B88}\", not a GUID"},
        Fault{"a token without a string", "Qor_DatabaseFormat = ", "Qor_DatabaseFmt = ",
              "%Qor_DatabaseFormat% has no entry in [Strings]"},
        Fault{"Format no GUID", "Qor_DatabaseFormat = \"FDDE9765-2F3E-4888-9837-A96852BDE3B8\"",
              "Qor_DatabaseFormat = \"FDDE9765-2F3E-4888-9837-A96852BDE3B\"",
              "Format is \"FDDE9765-2F3E-4888-9837-A96852BDE3B\", not a GUID"},
        Fault{"SensorMode as a string", kConfig + "SensorMode,0x00010001,1",
              kConfig + "SensorMode,,\"1\"", "SensorMode must be a DWORD"},
        Fault{"SensorMode advanced", kConfig + "SensorMode,0x00010001,1",
              kConfig + "SensorMode,0x00010001,2", "SensorMode is \"2\", not \"1\""},
        Fault{"SystemSensor missing", kConfig + "SystemSensor,0x00010001,1\n", "",
              "SystemSensor is missing"},
        Fault{"DefaultConfiguration as a DWORD", "DefaultConfiguration,,\"0\"",
              "DefaultConfiguration,0x00010001,0", "DefaultConfiguration must be a string"},
        Fault{"the unit's configuration outside the hardware section",
              "AddReg = Qor_Database.AddReg",
              "AddReg = Qor_Database.AddReg, Qor_Configuration.AddReg\n"
              "[Qor_Unused.HW]",
              "SensorMode must be written by the hardware add-registry section"},
        Fault{"Exclusive off", "Exclusive,0x00010001,1", "Exclusive,0x00010001,0",
              "Exclusive is \"0\", not \"1\""},
        Fault{"Exclusive as a binary value", "Exclusive,0x00010001,1", "Exclusive,0x00000001,01",
              "Exclusive must be a DWORD"},
        Fault{"everyone may open the device", "(A;;GA;;;SY)\"", "(A;;GA;;;SY)(A;;GR;;;WD)\"",
              "not a protected DACL for administrators and the local system only"},
        Fault{"the DACL inherits", "\"D:P(", "\"D:(",
              "not a protected DACL for administrators and the local system only"},
        Fault{"no secure open", "HKR,,DeviceCharacteristics,0x00010001,0x00000100\n", "",
              "DeviceCharacteristics is missing"},
        Fault{"secure open cleared", "DeviceCharacteristics,0x00010001,0x00000100",
              "DeviceCharacteristics,0x00010001,0x00000000",
              "DeviceCharacteristics is \"0x00000000\", not \"256\""},
        Fault{"BiometricType not fingerprint", "BiometricType,0x00010001,0x00000008",
              "BiometricType,0x00010001,0x00000010", "BiometricType is \"0x00000010\", not \"8\""},
        Fault{"InitialSize in decimal by mistake", "InitialSize,0x00010001,0x00000020",
              "InitialSize,0x00010001,20", "InitialSize is \"20\", not \"32\""},
        Fault{"AutoCreate missing", kDb + "AutoCreate,0x00010001,0x00000001\n", "",
              "AutoCreate is missing"},
        Fault{"FilePath given", "FilePath,,\"\"", "FilePath,,\"C:\\db\"",
              "FilePath is \"C:\\db\", not \"\""},
        Fault{"ConnectionString as a DWORD", "ConnectionString,,\"\"",
              "ConnectionString,0x00010001,0", "ConnectionString must be a string"},
        Fault{"a value written twice", "HKR,,Exclusive,0x00010001,1\n",
              "HKR,,Exclusive,0x00010001,1\nHKR,,Exclusive,0x00010001,0\n",
              "HKR,,Exclusive is written twice"},
        Fault{"a quote left open", "FilePath,,\"\"", "FilePath,,\"", "leaves a quote open"}),
    [](const testing::TestParamInfo<Fault>& info) { return "case_" + std::to_string(info.index); });

}  // namespace
}  // namespace qor::package

/*
 * Pins the numeric values of the control codes, which have to match the driver's, and the lookup
 * from code to name. Expected values are written as literals, so a changed definition cannot pass
 * unnoticed.
 */
#include "foundation/ioctl_codes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(IoctlCodes, StandardCodesAreBiometricBufferedAnyAccess) {
    // A control code is device type << 16, access << 14, function << 2 and method. Type 0x44 with
    // function 1 and the rest 0 gives 0x440004.
    EXPECT_EQ(IOCTL_BIOMETRIC_GET_ATTRIBUTES, 0x440004u);
    EXPECT_EQ(IOCTL_BIOMETRIC_RESET, 0x440008u);
    EXPECT_EQ(IOCTL_BIOMETRIC_GET_SENSOR_STATUS, 0x440010u);
    EXPECT_EQ(IOCTL_BIOMETRIC_CAPTURE_DATA, 0x440014u);
    EXPECT_EQ(IOCTL_BIOMETRIC_CONNECT_SECURE, 0x44002Cu);
    // Function 0x800, where the vendor range starts: 0x800 << 2 is 0x2000.
    EXPECT_EQ(IOCTL_BIOMETRIC_VENDOR, 0x442000u);
}

TEST(IoctlCodes, VendorCodesFollowTheirFunctionNumbers) {
    struct Case {
        DWORD code;
        DWORD function;
        DWORD expected;
    };
    const Case cases[] = {
        {IOCTL_VENDOR_ENROLLBEGINAUTH, 0x809, 0x442024},
        {IOCTL_VENDOR_ENROLLCOMMITSECURE, 0x810, 0x442040},
        {IOCTL_VENDOR_IDENTIFYAUTH, 0x811, 0x442044},
        {IOCTL_VENDOR_ENROLLBEGIN, 0x812, 0x442048},
        {IOCTL_VENDOR_ENROLLCOMMIT, 0x813, 0x44204C},
        {IOCTL_VENDOR_IDENTIFYFEATURE, 0x814, 0x442050},
        {IOCTL_VENDOR_ACCEPTSAMPLE, 0x815, 0x442054},
        {IOCTL_VENDOR_DELETERECORD, 0x816, 0x442058},
        {IOCTL_VENDOR_GETFWTEMPLATE, 0x817, 0x44205C},
        {IOCTL_VENDOR_GETENROLLNUM, 0x818, 0x442060},
        {IOCTL_VENDOR_GETHOSTUUID, 0x819, 0x442064},
        {IOCTL_VENDOR_CHECKFORDUPLICATE, 0x821, 0x442084},
        {IOCTL_VENDOR_ISFULLTEMPLATERECORD, 0x822, 0x442088},
        {IOCTL_VENDOR_NOTIFYSENSORMODE, 0x823, 0x44208C},
        {IOCTL_VENDOR_INFORMNSENSORIMAGESIZE, 0x826, 0x442098},
        {IOCTL_VENDOR_NOTIFYCONNECTENROLLPIPE, 0x827, 0x44209C},
        {IOCTL_VENDOR_GETIDENTIFYTIME, 0x828, 0x4420A0},
        {IOCTL_VENDOR_GETVERIFYTIME, 0x829, 0x4420A4},
        {IOCTL_VENDOR_GETVERSION, 0x830, 0x4420C0},
        {IOCTL_VENDOR_DOWNLOADFW, 0x831, 0x4420C4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        EXPECT_EQ(c.code, c.expected);
        // Checks the helper separately from the constants: 0x818 gives 0x442000 + 4 * 0x18 =
        // 0x442060.
        EXPECT_EQ(VendorCtlCode(c.function), 0x442000u + 4 * (c.function - 0x800));
    }
}

TEST(IoctlCodes, EveryCodeHasItsOwnNameAndUnknownCodesHaveNone) {
    // A set drops duplicates, so two codes sharing a name would leave fewer than 25 entries.
    std::set<std::string> names;
    for (DWORD code : kStandardIoctls) {
        // Must be an ASSERT, because building a std::string from a null pointer is undefined.
        ASSERT_NE(IoctlName(code), nullptr) << std::hex << code;
        names.insert(IoctlName(code));
    }
    for (DWORD code : kVendorIoctls) {
        ASSERT_NE(IoctlName(code), nullptr) << std::hex << code;
        names.insert(IoctlName(code));
    }
    EXPECT_EQ(names.size(), 25u);
    EXPECT_STREQ(IoctlName(0x442088), "IOCTL_VENDOR_ISFULLTEMPLATERECORD");
    EXPECT_EQ(IoctlName(IOCTL_BIOMETRIC_VENDOR), nullptr);
    // The next code after IOCTL_VENDOR_DOWNLOADFW, 0x4420C4 + 4.
    EXPECT_EQ(IoctlName(0x4420C8), nullptr);
}

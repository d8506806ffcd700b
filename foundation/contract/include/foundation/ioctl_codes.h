// Control codes of the sensor driver: the standard biometric requests and the
// chip vendor's requests, with their names.
#pragma once

#include "win32.h"

// Device type, the upper 16 bits of a code: 0x44 << 16 is 0x440000, the part common to all codes
// here.
inline constexpr DWORD kFileDeviceBiometric = 0x44;
// Occupies the lowest two bits. With buffered transfer the system copies input and output through
// one kernel buffer, so the driver does not work on the caller's memory directly.
inline constexpr DWORD kMethodBuffered = 0;
// Asks for no particular read or write access on the handle.
inline constexpr DWORD kFileAnyAccess = 0;

// CTL_CODE(FILE_DEVICE_BIOMETRIC, function, METHOD_BUFFERED, FILE_ANY_ACCESS)
constexpr DWORD BiometricCtlCode(DWORD function) {
    // The function number sits in bits 2 to 13, between the method and the access bits. For
    // example 0x001 gives 0x440000 | 0x4 = 0x440004. A number of 0x1000 or more would spill into
    // the access bits, since 0x1000 << 2 is 0x4000.
    return (kFileDeviceBiometric << 16) | (kFileAnyAccess << 14) | (function << 2) |
           kMethodBuffered;
}

// By the CTL_CODE convention, function numbers below 0x800 are reserved for Microsoft.
inline constexpr DWORD kVendorFunctionBase = 0x800;
// A vendor request by its function number (0x800 and up).
constexpr DWORD VendorCtlCode(DWORD function) {
    // Same arithmetic as the standard codes, and the range is not checked: 0x814 becomes 0x442050.
    return BiometricCtlCode(function);
}

inline constexpr DWORD IOCTL_BIOMETRIC_GET_ATTRIBUTES = BiometricCtlCode(0x001);
inline constexpr DWORD IOCTL_BIOMETRIC_RESET = BiometricCtlCode(0x002);
inline constexpr DWORD IOCTL_BIOMETRIC_GET_SENSOR_STATUS = BiometricCtlCode(0x004);
inline constexpr DWORD IOCTL_BIOMETRIC_CAPTURE_DATA = BiometricCtlCode(0x005);
inline constexpr DWORD IOCTL_BIOMETRIC_CONNECT_SECURE = BiometricCtlCode(0x00B);
// The bare vendor base, 0x442000. It is in neither of the two tables below.
inline constexpr DWORD IOCTL_BIOMETRIC_VENDOR = BiometricCtlCode(kVendorFunctionBase);

// Function numbers are hexadecimal and have gaps: 0x809 is followed by 0x810, not 0x80A. These
// values are the interface to the driver, so closing a gap would send different requests.
inline constexpr DWORD IOCTL_VENDOR_ENROLLBEGINAUTH = VendorCtlCode(0x809);
inline constexpr DWORD IOCTL_VENDOR_ENROLLCOMMITSECURE = VendorCtlCode(0x810);
inline constexpr DWORD IOCTL_VENDOR_IDENTIFYAUTH = VendorCtlCode(0x811);
inline constexpr DWORD IOCTL_VENDOR_ENROLLBEGIN = VendorCtlCode(0x812);
inline constexpr DWORD IOCTL_VENDOR_ENROLLCOMMIT = VendorCtlCode(0x813);
// RequestMatch sends this without input and requires a full MatchAnswer back.
inline constexpr DWORD IOCTL_VENDOR_IDENTIFYFEATURE = VendorCtlCode(0x814);
// Takes the purpose as input and answers with one status byte.
inline constexpr DWORD IOCTL_VENDOR_ACCEPTSAMPLE = VendorCtlCode(0x815);
inline constexpr DWORD IOCTL_VENDOR_DELETERECORD = VendorCtlCode(0x816);
inline constexpr DWORD IOCTL_VENDOR_GETFWTEMPLATE = VendorCtlCode(0x817);
// Sent during Attach; a driver that does not know it leaves the engine with the default counts.
inline constexpr DWORD IOCTL_VENDOR_GETENROLLNUM = VendorCtlCode(0x818);
inline constexpr DWORD IOCTL_VENDOR_GETHOSTUUID = VendorCtlCode(0x819);
inline constexpr DWORD IOCTL_VENDOR_CHECKFORDUPLICATE = VendorCtlCode(0x821);
inline constexpr DWORD IOCTL_VENDOR_ISFULLTEMPLATERECORD = VendorCtlCode(0x822);
inline constexpr DWORD IOCTL_VENDOR_NOTIFYSENSORMODE = VendorCtlCode(0x823);
inline constexpr DWORD IOCTL_VENDOR_INFORMNSENSORIMAGESIZE = VendorCtlCode(0x826);
inline constexpr DWORD IOCTL_VENDOR_NOTIFYCONNECTENROLLPIPE = VendorCtlCode(0x827);
inline constexpr DWORD IOCTL_VENDOR_GETIDENTIFYTIME = VendorCtlCode(0x828);
inline constexpr DWORD IOCTL_VENDOR_GETVERIFYTIME = VendorCtlCode(0x829);
inline constexpr DWORD IOCTL_VENDOR_GETVERSION = VendorCtlCode(0x830);
// The highest function number here, giving 0x4420C4.
inline constexpr DWORD IOCTL_VENDOR_DOWNLOADFW = VendorCtlCode(0x831);

// The code's constant name ("IOCTL_VENDOR_GETVERSION"), or null for a code that
// is not one of the five standard and twenty vendor requests.
const char* IoctlName(DWORD code);

// All twenty-five codes, standard first, for tables and tests.
inline constexpr DWORD kStandardIoctls[] = {
    IOCTL_BIOMETRIC_GET_ATTRIBUTES, IOCTL_BIOMETRIC_RESET, IOCTL_BIOMETRIC_GET_SENSOR_STATUS,
    IOCTL_BIOMETRIC_CAPTURE_DATA, IOCTL_BIOMETRIC_CONNECT_SECURE};
// Kept by hand in the order of the declarations above. Nothing ties the two together, so a new
// code has to be added here as well or code that walks the table will miss it.
inline constexpr DWORD kVendorIoctls[] = {IOCTL_VENDOR_ENROLLBEGINAUTH,
                                          IOCTL_VENDOR_ENROLLCOMMITSECURE,
                                          IOCTL_VENDOR_IDENTIFYAUTH,
                                          IOCTL_VENDOR_ENROLLBEGIN,
                                          IOCTL_VENDOR_ENROLLCOMMIT,
                                          IOCTL_VENDOR_IDENTIFYFEATURE,
                                          IOCTL_VENDOR_ACCEPTSAMPLE,
                                          IOCTL_VENDOR_DELETERECORD,
                                          IOCTL_VENDOR_GETFWTEMPLATE,
                                          IOCTL_VENDOR_GETENROLLNUM,
                                          IOCTL_VENDOR_GETHOSTUUID,
                                          IOCTL_VENDOR_CHECKFORDUPLICATE,
                                          IOCTL_VENDOR_ISFULLTEMPLATERECORD,
                                          IOCTL_VENDOR_NOTIFYSENSORMODE,
                                          IOCTL_VENDOR_INFORMNSENSORIMAGESIZE,
                                          IOCTL_VENDOR_NOTIFYCONNECTENROLLPIPE,
                                          IOCTL_VENDOR_GETIDENTIFYTIME,
                                          IOCTL_VENDOR_GETVERIFYTIME,
                                          IOCTL_VENDOR_GETVERSION,
                                          IOCTL_VENDOR_DOWNLOADFW};

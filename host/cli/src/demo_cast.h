// The people, fingers and chip of the demo story.
#pragma once

#include <cstdint>

#include "sim/simulated_sensor.h"
#include "wbf.h"

namespace wbiohost::demo {

// S-1-5-21-1004336348-1177238915-682003330-<rid>.
WINBIO_IDENTITY Account(uint32_t rid);

inline constexpr uint32_t kAlice = 1001;  // enrolls her right index finger
inline constexpr uint32_t kBob = 1002;    // enrolls his left index finger, authenticated
inline constexpr uint32_t kCarol = 1003;  // tries to enroll Alice's finger as hers
inline constexpr uint32_t kErin = 1005;   // a template of this host the database lost
inline constexpr uint32_t kDave = 2001;   // enrolled on another host

inline constexpr WINBIO_BIOMETRIC_SUBTYPE kRightThumb = 1;
inline constexpr WINBIO_BIOMETRIC_SUBTYPE kRightIndex = 2;
inline constexpr WINBIO_BIOMETRIC_SUBTYPE kLeftIndex = 7;

// The finger signature of an account's finger, as the commands present it.
uint32_t FingerOf(uint32_t rid, WINBIO_BIOMETRIC_SUBTYPE subFactor);

// A chip that keeps each template's host, with a short enrollment.
qorsim::SimConfig DemoChip();
inline constexpr uint8_t kDemoEnrollCount = 5;
inline constexpr qorsim::HostUuid kOtherHost = {0x0A, 0x7E, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC,
                                                0xDE, 0xF0, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB};

// A template of `rid`'s finger enrolled by `host`, as the chip keeps it.
qorsim::TemplateSlot ChipTemplate(uint32_t rid, WINBIO_BIOMETRIC_SUBTYPE subFactor,
                                  const qorsim::HostUuid& host);

bool SameIdentity(const WINBIO_IDENTITY& a, const WINBIO_IDENTITY& b);

}  // namespace wbiohost::demo

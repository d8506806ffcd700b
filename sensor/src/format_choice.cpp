/*
 * Settles which sample format the captures ask for and keeps it in the sensor context. The first
 * call takes the engine's preference, then fetches the sensor's attributes and looks for that
 * format in their list. A stored format ends later calls at once, without asking the engine or the
 * driver again.
 */
#include "format_choice.h"

#include "attributes.h"
#include "foundation/log.h"
#include "foundation/messages.h"
#include "sensor_context.h"

namespace {

// Attach zeroes the context, so Owner and Type both 0 mean that no format is stored yet; one
// nonzero half is enough to count as chosen.
bool IsChosen(const WINBIO_REGISTERED_FORMAT& format) {
    return format.Owner != 0 || format.Type != 0;
}

bool SensorLists(const WINBIO_SENSOR_ATTRIBUTES& attributes,
                 const WINBIO_REGISTERED_FORMAT& format) {
    // Entries beyond what the answer holds are never read.
    const DWORD entries = ReadableFormatEntries(attributes);
    for (DWORD i = 0; i < entries; ++i) {
        const WINBIO_REGISTERED_FORMAT& listed = attributes.SupportedFormat[i];
        if (listed.Owner == format.Owner && listed.Type == format.Type) {
            return true;
        }
    }
    return false;
}

HRESULT AskEnginePreference(PWINBIO_PIPELINE pipeline, WINIBIO_SENSOR_CONTEXT& context) {
    const WINBIO_ENGINE_INTERFACE* engine = pipeline->EngineInterface;
    if (engine == nullptr) {
        return E_POINTER;
    }
    if (engine->QueryPreferredFormat == nullptr) {
        return E_NOTIMPL;
    }
    // Kept only when the engine reports success.
    WINBIO_REGISTERED_FORMAT format{};
    WINBIO_UUID vendorFormat{};
    const HRESULT hr = engine->QueryPreferredFormat(pipeline, &format, &vendorFormat);
    if (SUCCEEDED(hr)) {
        // The two are stored together because StartCapture passes both to MakeCaptureParameters.
        context.m_Format = format;
        context.m_VendorFormat = vendorFormat;
    }
    return hr;
}

}  // namespace

HRESULT ChooseCaptureFormat(PWINBIO_PIPELINE pipeline, const char* operation) {
    WINIBIO_SENSOR_CONTEXT& context = *pipeline->SensorContext;
    if (IsChosen(context.m_Format)) {
        return S_OK;
    }
    HRESULT hr = AskEnginePreference(pipeline, context);
    if (FAILED(hr)) {
        QLOG(LOG_LEVEL_TRACE, operation, "SensorAdapterGetAttributes Fail");
        return hr;
    }
    // From here on the engine's format stays, even if the attributes fail.
    hr = _SensorAdapterGetAttributes(pipeline);
    if (FAILED(hr)) {
        QLOG(LOG_LEVEL_TRACE, operation, "SensorAdapterGetAttributes Fail");
        return hr;
    }
    if (!SensorLists(context.m_Attributes, context.m_Format)) {
        // Only the standard format is replaced; m_VendorFormat keeps the engine's value. An empty
        // list also leads here.
        context.m_Format = {WINBIO_ANSI_381_FORMAT_OWNER, WINBIO_ANSI_381_FORMAT_TYPE};
    }
    return S_OK;
}

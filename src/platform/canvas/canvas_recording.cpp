// The web page's recording formats: none, for a page has no files to write. Linked into the page
// ahead of the recording library, so that the demo controls find no format and the writers stay
// out of the page.
#include "platform/recording/recording.h"

const std::vector<RecordingFormat>& RecordingFormats()
{
    static const std::vector<RecordingFormat> none;
    return none;
}

const RecordingFormat* FindRecordingFormat(std::string_view) { return nullptr; }

std::unique_ptr<PictureWriter> OpenRecording(const RecordingFormat&, const std::string&, const RecordingSettings&,
                                             std::string& error, std::string*)
{
    error = "a web page has no files to record into";
    return nullptr;
}

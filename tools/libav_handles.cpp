/*
 * Turns FFmpeg error codes into text and silences the libraries' logging process-wide.
 */
#include "tools/libav_handles.h"

extern "C"
{
#include <libavutil/error.h>
#include <libavutil/log.h>
}

std::string AVErrorText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof(text));
    return text;
}

void SilenceFFmpegLog()
{
    av_log_set_level(AV_LOG_QUIET);
}

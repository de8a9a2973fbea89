// The kinds of movie file the exporter writes, told by the output's name.
#pragma once

#include <string>

struct MovieFormat
{
    const char* szExtension;    // ".mp4"; "-" for standard output
    const char* szMuxer;        // libavformat's name of the container
    const char* szVideoEncoder; // libavcodec's names of the encoders
    const char* szAudioEncoder;
    int nDefaultCrf; // constant-quality level on the video encoder's scale
    bool bFastStart; // index moved before the media data when finished
};

// The format for path's extension (case-insensitive), or for "-" Matroska
// on standard output; null for any other name.
const MovieFormat* FindMovieFormat(const std::string& path);

// The extensions FindMovieFormat knows, for messages: ".mp4, .mov, ...".
std::string MovieExtensionList();

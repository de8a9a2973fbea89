// A failure while making a movie, in words for the line that names the
// output ("no libx264 encoder in this FFmpeg").
#pragma once

#include <stdexcept>

class CMovieError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The owner of the CELP decoder's shared pitch-delay table: while any
// holder lives the table exists, and the last holder frees it unless
// someone else had built it before the first. The voice-track loader holds
// one while it decodes a CELP track, so no caller has to build the table
// first; anything that drives the decoder directly holds one too.
#pragma once

class CCelpPitchTable
{
public:
    CCelpPitchTable();
    ~CCelpPitchTable();

    CCelpPitchTable(const CCelpPitchTable&) = delete;
    CCelpPitchTable& operator=(const CCelpPitchTable&) = delete;

    // False when the table could not be built (out of memory): CELP
    // decoders then cannot be made.
    bool Ready() const;
};

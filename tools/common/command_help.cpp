/*
 * Holds the help of the tool's commands in one table and prints it. The general help walks the
 * whole table for names and summaries, while a command's own help is looked up by name and written
 * as it stands. A command usually parses its arguments first and then lets PrintHelpIfAsked decide
 * whether to stop there. The table is constant and there is no other state, so the lookups may be
 * made in any order, and the texts they return last for the whole run.
 */
#include "tools/common/command_help.h"

#include "tools/common/command_args.h"

#include <cstdio>

namespace
{

// Each row is the name as typed, the one-line summary for the general help, and the full help
// text. Rows appear in the general help in this order, so a new command belongs next to its
// relatives. Adjacent literals are joined with nothing between them: every line needs its own \n,
// the last one too, as fputs adds none. The commas after the name and the summary matter as well,
// since without one two fields would merge into one. The texts go out through fputs or as %s
// arguments, so a percent sign in them is written once, not doubled.
constexpr CommandHelpText kCommandHelp[] = {
    {"info", "describe model and script files as JSON",
     "Usage: cameo-tool info FILE...\n"
     "\n"
     "Prints one JSON document describing each model (.vxm) or script (.vxs)\n"
     "file: its kind, size in bytes, duration in seconds and bit rate in bit/s\n"
     "(a script's, from its voice), every chunk in file order (tag, info word,\n"
     "size, offset, whether it is the mask of the picture before it and, for a\n"
     "picture, its storage: jpeg or raw), and\n"
     "what the player's loader made of it. A model lists its six pictures\n"
     "(size, pixel_format), its control points (landmarks and pupils in pixels,\n"
     "the number of anchors set), whether it is rigged (rigged, and\n"
     "rig_problem saying why not), flags and first eleven attribute words; a\n"
     "script its tracks (channel, key_count, first_time and last_time in\n"
     "seconds, weight), expression and comic templates, sample pictures and\n"
     "voice (codec, data_size, sample_rate, channels, duration, bit_rate,\n"
     "truncated). Keys are snake_case; a value that is not known is null. A\n"
     "file that fails to load is still described, with a non-null \"error\",\n"
     "and the exit status is 1.\n"},
    {"voice", "decode a script's voice track to a WAV file",
     "Usage: cameo-tool voice SCRIPT.vxs OUT.wav\n"
     "\n"
     "Decodes the voice track as the player does and writes it as a WAV file\n"
     "in the decoded format. Fails with \"no voice track\" when there is none.\n"
     "OUT \"-\" is standard output; a device or FIFO is written as it is.\n"},
    {"pictures", "write every picture of a file as PNG",
     "Usage: cameo-tool pictures FILE OUTDIR\n"
     "\n"
     "Writes the pictures as the player decodes them, as PNG files in OUTDIR,\n"
     "made when missing: foreground.png, mask.png,\n"
     "background.png, eye.png, teeth.png and tongue.png for a model (those\n"
     "present), sample-NNN.png for a script. 32-bit pictures keep their alpha.\n"
     "Existing files are replaced, never written through a symbolic link.\n"},
    {"frame", "write the frame the player shows",
     "Usage: cameo-tool frame MODEL.vxm [SCRIPT.vxs] OUT.png [--at SECONDS]\n"
     "         [--size WxH|N] [--fit pad|crop|stretch]\n"
     "       cameo-tool frame MODEL.vxm --rig OUT.png [--size WxH|N]\n"
     "\n"
     "With a script, writes the frame the player shows at SECONDS (default 0)\n"
     "of the presentation, without the player's bar, as a 24-bit PNG. Without\n"
     "one, writes the face as the player composes it: the foreground with the\n"
     "mask as alpha (a 32-bit PNG), or, when the model has a background, that\n"
     "face drawn over the background at the foreground's size (a 24-bit PNG).\n"
     "--size scales the picture to WIDTHxHEIGHT with the player's resampler;\n"
     "  a single number N fits it into N x N, its shape kept (for thumbnails).\n"
     "--fit: how a picture of another shape goes into WIDTHxHEIGHT: pad\n"
     "  (default) keeps it whole and centred with black bars, as the player\n"
     "  letterboxes; crop fills the size and cuts off what sticks out; stretch\n"
     "  scales each side on its own. --rig always stretches.\n"
     "--rig: the face with its rig drawn over it, for checking the landmarks:\n"
     "  the mesh (mouth and eye openings in magenta), the 68 landmarks as red\n"
     "  dots with their numbers, anchors in yellow and the rig's own vertices\n"
     "  in grey; enlarged so the longer side has at least 800 pixels unless\n"
     "  --size is given. A model the rig refuses is drawn with its grid, and\n"
     "  why it is not rigged is said on standard error.\n"
     "OUT \"-\" is standard output; a device or FIFO is written as it is.\n"},
    {"render", "write a presentation as a movie file",
     "Usage: cameo-tool render MODEL.vxm SCRIPT.vxs OUT [--fps N] [--size WxH]\n"
     "         [--fit pad|crop|stretch] [--from SECONDS] [--to SECONDS] [--crf N] [--preset NAME]\n"
     "         [--quiet]\n"
     "       cameo-tool render MODEL.vxm SCRIPT.vxs --frames DIR [--overwrite] [options]\n"
     "\n"
     "Renders the presentation as the player shows it, frame n showing the\n"
     "pose at --from + n / fps, with the voice as sound. The container comes\n"
     "from OUT's extension: .mp4 and .mov (H.264 and AAC, the index at the\n"
     "front so it plays while it downloads), .mkv (the same in Matroska),\n"
     ".webm (VP9 and Opus); OUT - writes Matroska to standard output.\n"
     "--fps: frames a second (default 30, up to 240).\n"
     "--size: WIDTHxHEIGHT, scaled with the player's resampler (default the\n"
     "  player's size); a movie's sides are rounded down to even.\n"
     "--fit: how the picture goes into a --size of another shape: pad\n"
     "  (default) keeps it whole and centred with black bars, as the player\n"
     "  letterboxes; crop fills the size and cuts off what sticks out; stretch\n"
     "  scales each side on its own.\n"
     "--from, --to: the part to render (default the whole voice; without a\n"
     "  voice, up to the last key, or one second; a last key beyond one hour\n"
     "  needs --to).\n"
     "--crf: constant quality, lower is better (default 20 for H.264, 0-51;\n"
     "  31 for VP9, 0-63). --preset: x264's speed preset (default veryfast;\n"
     "  VP9 takes the nearest speed).\n"
     "--frames DIR: writes frame-000001.png ... (each the PNG 'frame --at'\n"
     "  writes for its time) and voice.wav into DIR, made when missing,\n"
     "  marked as a frames folder (.cameo-frames) and locked while written;\n"
     "  the frames after the last and a voice.wav that an earlier run left\n"
     "  there are removed. A folder holding other files is refused unless\n"
     "  --overwrite, which leaves those files alone.\n"
     "Progress goes to standard error when it is a terminal, unless --quiet.\n"
     "The movie is written under a temporary name and renamed into place when\n"
     "complete; SIGINT, SIGTERM or SIGHUP stop it, leaving nothing, with exit\n"
     "status 130, 143 or 129.\n"},
    {"pack-model", "write a model file",
     "Usage: cameo-tool pack-model -o OUT.vxm --foreground F [--mask M]\n"
     "         [--background B] [--eye E] [--teeth T] [--tongue G]\n"
     "         [--landmarks FILE|auto | --control-points FILE] [--attributes FILE]\n"
     "         [--face N] [--landmark-model FILE]\n"
     "       cameo-tool pack-model --from MODEL.vxm --landmarks auto|FILE -o NEW.vxm\n"
     "         [--face N] [--landmark-model FILE]\n"
     "\n"
     "Pictures are JPEG, PNG or BMP files, turned upright by their EXIF\n"
     "orientation. The foreground, mask and background are embedded as JPEG:\n"
     "a JPEG file stored upright unchanged, another picture encoded.\n"
     "The mask goes into its own \"msk\" chunk and must have the foreground's\n"
     "size; its level is its first channel, scaled by its alpha when it has\n"
     "one. Without --mask, a foreground with alpha gives its alpha as the\n"
     "mask, and one without alpha an opaque mask. Eye, teeth and tongue\n"
     "pictures are embedded unchanged when JPEG, else as raw pixels.\n"
     "--landmarks: the face's 68 landmarks (the common 68-point layout) in the\n"
     "  foreground's pixels, fractions kept, as a .pts file (\"version: 1\",\n"
     "  \"n_points: 68\", \"{\", one \"x y\" line per point, \"}\") or as JSON\n"
     "  ({\"landmarks\": [[x, y], ...], \"anchors\": [[x, y], ...], \"pupils\":\n"
     "  [[x, y], [x, y]]}, anchors (up to 176) and pupils optional). Points\n"
     "  outside the foreground, or landmarks that cannot rig the face (eyes\n"
     "  above the nose tip, nose above the mouth, corners left to right), are\n"
     "  refused with the reason.\n"
     "--landmarks auto: the landmarks and pupils found in the foreground, as\n"
     "  cameo-tool landmarks finds them, with its --face and --landmark-model\n"
     "  (see cameo-tool landmarks --help); a landmark file named auto is given\n"
     "  as ./auto.\n"
     "--from MODEL.vxm: a copy of MODEL with every chunk but its control points\n"
     "  kept byte for byte and the landmarks given or found in its foreground\n"
     "  in a new control-point record, the model's boxes kept: an older model\n"
     "  rigged in one step. Takes no picture, --control-points or --attributes.\n"
     "A foreground over 2 megapixels is warned about: frames that size cost\n"
     "more than any display needs.\n"
     "--control-points: lines of \"x y\" (whole numbers from -32768 to 32767),\n"
     "  the 68 landmarks first, up to 244 points and 2 further points; missing\n"
     "  points are zero.\n"
     "--attributes: up to 32 whole numbers (32-bit words).\n"
     "In text files '#' starts a comment and blank lines are ignored. The file\n"
     "is written under a temporary name and renamed into place when complete;\n"
     "OUT \"-\" is standard output.\n"
     "The authoring guide, docs/authoring.md (in /usr/share/doc/cameo when\n"
     "installed), shows the 68 points, the eye, teeth and tongue pictures and\n"
     "what each refusal means.\n"},
    {"landmarks", "find the face landmarks of a photo",
     "Usage: cameo-tool landmarks PICTURE|MODEL.vxm [-o FACE.json|FACE.pts]\n"
     "         [--face N] [--landmark-model FILE]\n"
     "\n"
     "Finds the face in a JPEG, PNG or BMP photo, turned upright by its EXIF\n"
     "orientation first, or in a model's foreground, and writes its 68\n"
     "landmarks and two pupils as the JSON pack-model --landmarks reads, so a\n"
     "point can be corrected by hand before packing. A pupil is the centre of\n"
     "the darkest iris-sized disc in its eye, or [0, 0] (the eye's centre)\n"
     "when none stands out.\n"
     "-o: write to FACE instead of standard output; a name ending in .pts\n"
     "  gets the .pts text of the 68 points alone.\n"
     "--face N: the face to take when the picture shows several; faces are\n"
     "  numbered from 1, largest first, and listed on standard error with\n"
     "  their boxes (default 1).\n"
     "--landmark-model FILE: the 68-point shape predictor (default\n"
     "  /usr/share/dlib/shape_predictor_68_face_landmarks.dat, from Debian's\n"
     "  libdlib-data package).\n"
     "Faces are sought on a copy of about one megapixel; the points are placed\n"
     "on the full picture. No face found: exit status 1 and nothing written.\n"},
    {"pack-script", "write a script file",
     "Usage: cameo-tool pack-script -o OUT.vxs [--voice FILE]\n"
     "         [--voice-codec aac|amr] [--bitrate RATE] [--keys FILE]\n"
     "         [--weights W0,W1,W2,W3] [--sample INDEX=PICTURE]... [--lipsync]\n"
     "         [--captions FILE.srt|auto] [--expression NAME=FILE.json]...\n"
     "         [--text FILE | --text-string TEXT] [--language LANG]\n"
     "         [--say TEXT | --say-file FILE] [--say-voice NAME] [--say-rate WPM]\n"
     "\n"
     "--voice: a recording (WAV, W64, AIFF, CAF, AU, MP3, FLAC, Ogg, AAC,\n"
     "  MP4/MOV/M4A, Matroska/WebM, AMR, WavPack, APE, ASF; playlists and lists\n"
     "  of files are refused), decoded and encoded with --voice-codec; an AAC ADTS\n"
     "  file for aac without --bitrate, or an AMR-NB file for amr (or without\n"
     "  --voice-codec), is embedded unchanged. The kind is told by the content,\n"
     "  not the name.\n"
     "--voice-codec aac (the default): AAC-LC at the recording's own rate (the\n"
     "  next AAC rate above it, from 8000 to 48000 Hz) and channels (mono, or\n"
     "  else stereo). amr: 8000 Hz mono AMR-NB at 12.2 kbit/s.\n"
     "--bitrate: the AAC bit rate in bit/s, or kbit/s with a k (8k to 320k);\n"
     "  48k for mono and 96k for stereo unless given. The encoder lowers a rate\n"
     "  above what the sample rate can carry.\n"
     "--keys: lines of \"TRACK TIME V0 V1 V2 V3\" (track 0 to 5, 32-bit time,\n"
     "  16-bit values), kept in the order given within each track.\n"
     "--weights: the four track weights (16-bit).\n"
     "--sample: sample picture INDEX (0 to 255), a JPEG file embedded\n"
     "  unchanged or another picture as raw pixels; may be repeated.\n"
     "--lipsync: track 0 gets the mouth keys of the voice, as cameo-tool\n"
     "  lipsync prints them; --keys then may not have track 0 lines.\n"
     "--text, --text-string, --language: the words the voice speaks, for\n"
     "  --lipsync, as cameo-tool lipsync takes them.\n"
     "--say, --say-file: speaks the text (UTF-8) with espeak-ng instead of\n"
     "  --voice; the voice is packed as --voice-codec says and track 0 gets\n"
     "  mouth keys from the phonemes espeak-ng spoke, at their times.\n"
     "--say-voice: an espeak-ng voice (default en-us; espeak-ng --voices lists\n"
     "  them). --say-rate: words a minute, 80 to 450 (default 175).\n"
     "--captions auto: one caption per sentence of the known words (--say,\n"
     "  or --lipsync with English --text), from when it is spoken to when its\n"
     "  last sound ends; a caption file named auto is given as ./auto.\n"
     "--captions: SubRip subtitles, each caption a subtitle from its start\n"
     "  to its end time; the text is UTF-8, at most 5143 bytes a caption (a\n"
     "  longer one is refused, not cut), and <b>, <i>, <u>, <font> tags are\n"
     "  dropped. A character no installed font draws is warned of.\n"
     "--expression: an expression template NAME (1 to 31 bytes of UTF-8) from\n"
     "  {\"offsets\": [[dx, dy], ...]}: one pair for each of the 68 landmarks,\n"
     "  or {\"offsets\": {\"48\": [dx, dy], ...}} for those that move; whole\n"
     "  numbers in thousandths of the distance between the eye centres.\n"
     "  Templates are numbered from 0 in the order given, the number track 4's\n"
     "  V0 names; may be repeated.\n"
     "In text files '#' starts a comment and blank lines are ignored. The file\n"
     "is written under a temporary name and renamed into place when complete;\n"
     "OUT \"-\" is standard output.\n"
     "The authoring guide, docs/authoring.md (in /usr/share/doc/cameo when\n"
     "installed), explains each key track and value with a worked keys file,\n"
     "expressions and captions.\n"},
    {"make", "make a talking presentation from a photo and a voice",
     "Usage: cameo-tool make PHOTO -o NAME (--voice RECORDING [--text FILE |\n"
     "         --text-string TEXT] [--language LANG] | --say TEXT | --say-file FILE\n"
     "         [--say-voice NAME] [--say-rate WPM]) [--face N] [--landmark-model FILE]\n"
     "         [--size WxH] [--render OUT [--fps N] [--fit pad|crop|stretch]]\n"
     "\n"
     "Writes NAME.vxm, a model of the photo with the face's landmarks found\n"
     "as cameo-tool landmarks finds them, and NAME.vxs, a script with the\n"
     "voice, so the two open together in the player. The photo is turned\n"
     "upright by its EXIF orientation; one larger than --size (default\n"
     "1280x1024) is cropped around the head to that shape and scaled to fit.\n"
     "The voice is a recording, or a text espeak-ng speaks (--say, --say-file,\n"
     "--say-voice and --say-rate as pack-script takes them). With the words\n"
     "known (spoken, or a recording's --text in English) the script gets mouth\n"
     "keys from their phones and one caption per sentence; a recording alone\n"
     "gets no keys, and the player's analysis of its sound moves the mouth.\n"
     "--face, --landmark-model: which face and which predictor, as cameo-tool\n"
     "  landmarks takes them.\n"
     "--render OUT: also renders the pair as cameo-tool render does, at --size\n"
     "  when given, at --fps and with --fit.\n"
     "Standard error tells the face found, what was done to the photo, the\n"
     "voice's length and the captions made. A problem with the photo (no\n"
     "face, --face beyond the faces found) stops before anything is written.\n"},
    {"lipsync", "print the mouth keys of a voice",
     "Usage: cameo-tool lipsync INPUT [-o OUT] [--format keys|tsv|json] [--fps N]\n"
     "         [--text FILE | --text-string TEXT] [--language LANG]\n"
     "\n"
     "Analyses a voice as the player does when no mouth keys are given: the\n"
     "jaw opening (0 closed to 1000) and the mouth width (-1000 rounded to 1000\n"
     "spread) over time. INPUT is a WAV file or a script, whose voice track is\n"
     "decoded as the player decodes it.\n"
     "--text, --text-string: the words the voice speaks (a UTF-8 file, or the\n"
     "  text itself). They are aligned to the voice and the mouth follows\n"
     "  their phones: shut on p, b and m, lip on teeth for f and v, rounded,\n"
     "  spread, and open by vowel height, the opening scaled by loudness.\n"
     "  Words the pronouncing dictionary lacks are spoken by espeak-ng's rules.\n"
     "--language: the words' language, en (the default) the one aligned; for\n"
     "  another the mouth follows the voice's sound, as without words, and\n"
     "  standard error says so.\n"
     "--format keys (the default): track-0 key lines \"0 TIME JAW WIDTH 0 0\"\n"
     "  for pack-script --keys, one where the mouth moves by more than a small\n"
     "  step, on the frame grid of --fps.\n"
     "--format tsv or json: every frame's time in seconds, jaw and width.\n"
     "--fps: frames per second of the grid, 1 to 1000 (default 100).\n"
     "-o: write to OUT (under a temporary name, renamed into place when\n"
     "  complete) instead of standard output.\n"},
};

} // namespace

// Finds a command's row by its exact name. Case counts and abbreviations are not accepted:
// "pack-model" is found, "Pack-model" and "pack" are not. Null means that the table has no such
// command, which is also the answer for an empty name, so callers have to test the result before
// using it. The row returned belongs to the table: it stays valid for the whole run and must not
// be freed. If two rows had the same name, the first would be found here while the general help
// listed both.
const CommandHelpText* FindCommandHelp(const std::string& name)
{
    // Iterates by reference because the address of the row is returned; with a copy it would point
    // at a local variable that is gone after the return.
    for (const CommandHelpText& command : kCommandHelp)
    {
        // The left side is a std::string, so the characters are compared. Two plain char pointers
        // would compare addresses and fail for a name that was typed in.
        if (name == command.szName)
            return &command;
    }
    return nullptr;
}

// Gives just the help text of a command, for callers that do not need the summary. It passes the
// null of an unknown name on instead of putting a message in its place, so a caller that prints
// the result directly has to know that the name is in the table.
const char* CommandHelp(const std::string& name)
{
    const CommandHelpText* command = FindCommandHelp(name);
    // The row is tested first, as reading szHelp through a null row would be undefined.
    return command ? command->szHelp : nullptr;
}

// Prints the command's help when "--help" was among its arguments, and tells the caller with true
// that there is nothing left to do. Call it before checking operands or required options: "info
// --help" has no operand and would otherwise end as a usage error. The arguments are parsed by
// then, so a bad option beside "--help" has already thrown CUsageError from the CCommandArgs
// constructor and no help appears. After "--", or as the value of an option, "--help" does not
// count as a request.
bool PrintHelpIfAsked(const CCommandArgs& parsed, const char* command)
{
    // Nothing is printed on this path, which matters for commands whose own result goes to
    // standard output: a stray line would end up in the middle of a picture or a movie.
    if (!parsed.HelpAsked())
        return false;
    // The command must be a name from the table. For any other CommandHelp returns null, which
    // fputs does not accept, so a command that calls this function needs its row above. Help that
    // was asked for is the command's result, hence standard output and not standard error.
    std::fputs(CommandHelp(command), stdout);
    return true;
}

// Writes the general help in three parts: the usage lines, one line per row of the table, and the
// exit statuses. The list is built from the table, so a new row shows up here with no change to
// this function. The caller picks the stream, which lets the same text serve as an answer on
// standard output or as a reminder on standard error. The stream stays open and belongs to the
// caller.
void PrintMainHelp(FILE* out)
{
    // Ends with the "Commands:" heading and its line break, so the rows of the loop follow
    // directly below it. The usage lines after the first are indented by seven spaces, the width
    // of "Usage: ", to line the tool's name up.
    std::fputs("Usage: cameo-tool COMMAND [ARGS]...\n"
               "       cameo-tool COMMAND --help\n"
               "       cameo-tool --help | --version\n"
               "\n"
               "Inspect, extract and author presentation files.\n"
               "\n"
               "Commands:\n",
               out);
    // Names are padded to 12 characters so that the summaries line up: "info" gets 8 spaces of
    // padding and "pack-script", with 11 letters, gets 1, each followed by the space in the
    // format. A name longer than 12 is not cut but pushes its own summary to the right, so the
    // width has to grow with the longest name. Summaries are not wrapped and should stay short
    // enough for one terminal line.
    for (const CommandHelpText& command : kCommandHelp)
        std::fprintf(out, "  %-12s %s\n", command.szName, command.szSummary);
    // The leading line break leaves an empty line after the list. These are the statuses the
    // commands have in common; the help of render adds those for a signal, which are 128 plus the
    // signal's number: 130 for SIGINT (2), 143 for SIGTERM (15) and 129 for SIGHUP (1). The
    // numbers are plain text here, so a change of the statuses has to be repeated in this string.
    std::fputs("\nExit status: 0 on success, 1 when a file could not be read or written,\n"
               "2 on a usage error.\n",
               out);
}

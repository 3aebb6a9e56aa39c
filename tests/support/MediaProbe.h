#pragma once

// The independent judges of what the program wrote: ffprobe and ffmpeg, run as a user would run
// them, and what they say read back as plain values.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace vistrel::testing {

struct CommandResult {
    int exitCode;  // as pclose gives it; 0 when the command succeeded
    std::string output;
};

// What a shell command writes to its standard output.
inline CommandResult commandOutput(const std::string& command) {
    CommandResult result{-1, {}};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return result;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) result.output.append(buf, n);
    result.exitCode = ::pclose(pipe);
    return result;
}

// What a shell command writes to its standard output and its error output together.
inline CommandResult runCommand(const std::string& command) { return commandOutput(command + " 2>&1"); }

// The first video stream as ffprobe sees it after decoding every frame: key=value pairs, with
// "streams" (how many streams the file has), "exit" (ffprobe's status) and "unparsed" (any
// line that is not a pair, such as an error).
inline std::map<std::string, std::string> probeVideo(const std::string& path) {
    const auto r = runCommand(
        "ffprobe -v error -count_frames -show_entries "
        "stream=codec_type,codec_name,width,height,r_frame_rate,avg_frame_rate,time_base,nb_frames,nb_read_frames -of "
        "default=nw=1 '" +
        path + "'");
    std::map<std::string, std::string> fields;
    std::istringstream in(r.output);
    int streams = 0;
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            fields["unparsed"] += line + "\n";
            continue;
        }
        const std::string key = line.substr(0, eq);
        if (key == "codec_type") ++streams;
        if (!fields.count(key)) fields[key] = line.substr(eq + 1);
    }
    fields["streams"] = std::to_string(streams);
    fields["exit"] = std::to_string(r.exitCode);
    return fields;
}

// The container ffprobe reads the file as ("avi"), or its complaint.
inline std::string containerFormat(const std::string& path) {
    std::string name =
        runCommand("ffprobe -v error -show_entries format=format_name -of default=nw=1:nk=1 '" + path + "'").output;
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

// A rate as ffprobe writes it ("30000/1001"); 0 when it names none.
inline double frameRate(const std::string& fraction) {
    const size_t slash = fraction.find('/');
    if (slash == std::string::npos) return 0;
    const double denominator = std::atof(fraction.c_str() + slash + 1);
    return denominator > 0 ? std::atof(fraction.c_str()) / denominator : 0;
}

struct ProbeResult {
    int frames = -1;  // decoded frames; -1 when ffprobe found no video stream
    double rate = 0;  // frames per second the container states
    int width = 0, height = 0;
};

// The video stream's frames, rate and size, counted by decoding.
inline ProbeResult probe(const std::string& file) {
    auto fields = probeVideo(file);
    ProbeResult r;
    if (!fields["nb_read_frames"].empty()) r.frames = std::atoi(fields["nb_read_frames"].c_str());
    // The MPEG-4 stream keeps its own fixed time base; the container's rate is the chosen one.
    r.rate = frameRate(fields["avg_frame_rate"]);
    r.width = std::atoi(fields["width"].c_str());
    r.height = std::atoi(fields["height"].c_str());
    return r;
}

// Every frame ffmpeg decodes, as width x height 24-bit RGB pictures, none dropped or repeated
// for timing; the decoder's complaints in `errors`. The MPEG-4 stream's fixed time base makes
// ffmpeg warn about output timestamps at other rates; those lines say nothing about the data.
inline std::vector<std::vector<uint8_t>> decodeFrames(const std::string& file, size_t width, size_t height,
                                                      std::string* errors = nullptr) {
    const std::string decode = "ffmpeg -v error -i '" + file + "' -fps_mode passthrough -f rawvideo -pix_fmt rgb24 - ";
    const std::string raw = commandOutput(decode + "2>/dev/null").output;
    if (errors) *errors = commandOutput(decode + "2>&1 >/dev/null | grep -v 'non monotonically increasing dts'").output;
    const size_t frameBytes = width * height * 3;
    std::vector<std::vector<uint8_t>> frames;
    for (size_t at = 0; at + frameBytes <= raw.size(); at += frameBytes)
        frames.emplace_back(raw.begin() + at, raw.begin() + at + frameBytes);
    return frames;
}

// Average PSNR (dB) of the decoded AVI against raw pictures, compared frame by frame in YUV 4:2:0.
// Returns -1 when ffmpeg fails or compares a different number of frames.
inline double psnrAgainstRaw(const std::string& avi, const std::string& raw, const char* rawFormat, int width,
                             int height, int frames) {
    const std::string cmd =
        "ffmpeg -nostdin -v info -f rawvideo -pix_fmt " + std::string(rawFormat) + " -s " + std::to_string(width) +
        "x" + std::to_string(height) + " -i '" + raw + "' -i '" + avi +
        "' -lavfi \"[0:v]settb=1/30,setpts=N,format=yuv420p[a];[1:v]settb=1/30,setpts=N,format=yuv420p[b];"
        "[a][b]psnr\" -f null -";
    const auto r = runCommand(cmd);
    const auto at = r.output.find("PSNR y:");
    const auto avg = at == std::string::npos ? at : r.output.find("average:", at);
    // The null muxer's summary counts the frames that were compared.
    const auto frameAt = r.output.rfind("frame=");
    if (r.exitCode != 0 || avg == std::string::npos || frameAt == std::string::npos ||
        std::stoi(r.output.substr(frameAt + 6)) != frames) {
        std::fprintf(stderr, "%s\n%s\n", cmd.c_str(), r.output.c_str());
        return -1;
    }
    const std::string value = r.output.substr(avg + 8, r.output.find(' ', avg) - avg - 8);
    return value == "inf" ? 99.0 : std::stod(value);
}

}  // namespace vistrel::testing

#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace vistrel::testing {

// Synthetic 32-bit BGRA pictures: fine moving luma texture over slowly varying colour, so that
// motion search has work to do and a wrong channel order shows up in the decoded colours.
inline std::vector<uint8_t> makeBgraFrame(int width, int height, int t) {
    std::vector<uint8_t> p(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double texture = 28 * std::sin((x + 3 * t) / 5.0) * std::cos((y - 2 * t) / 7.0);
            const bool inBox = std::abs(x - (40 + 6 * t) % width) < 24 && std::abs(y - 120) < 24;
            double r = 40 + 170.0 * x / width + texture;
            double g = 60 + 140.0 * y / height + texture;
            double b = 200 - 150.0 * x / width + texture;
            if (inBox) r = 230, g = 40 + texture, b = 50;
            uint8_t* px = &p[(size_t(y) * width + x) * 4];
            auto clamp = [](double v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v + 0.5); };
            px[0] = clamp(b);
            px[1] = clamp(g);
            px[2] = clamp(r);
            px[3] = 0xFF;
        }
    }
    return p;
}

struct CommandResult {
    int exitCode;
    std::string output;
};

inline CommandResult runCommand(const std::string& command) {
    CommandResult result{-1, {}};
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) result.output.append(buf, n);
    result.exitCode = ::pclose(pipe);
    return result;
}

// The first video stream as ffprobe sees it after decoding every frame: key=value pairs.
inline std::map<std::string, std::string> probeVideo(const std::string& path) {
    const auto r = runCommand(
        "ffprobe -v error -count_frames -show_entries "
        "stream=codec_type,codec_name,width,height,r_frame_rate,avg_frame_rate,time_base,nb_frames,nb_read_frames -of default=nw=1 '" +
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

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Average PSNR (dB) of the decoded AVI against raw pictures, compared frame by frame in YUV 4:2:0.
// Returns -1 when ffmpeg fails or compares a different number of frames.
inline double psnrAgainstRaw(const std::string& avi, const std::string& raw, const char* rawFormat,
                             int width, int height, int frames) {
    const std::string cmd =
        "ffmpeg -nostdin -v info -f rawvideo -pix_fmt " + std::string(rawFormat) + " -s " +
        std::to_string(width) + "x" + std::to_string(height) + " -i '" + raw + "' -i '" + avi +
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

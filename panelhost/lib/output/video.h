// Moving pictures of a running panel: frames piped to ffmpeg as raw YUV
// 4:2:0 video, or written as a numbered PNG sequence, and the progress shown
// meanwhile.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "draw/bitmap.h"
#include "output/yuv.h"

namespace panel {

// Encodes frames to an .mp4 (H.264) through the ffmpeg program, found on
// PATH or named by the FFMPEG environment variable. Frames go down the pipe
// as YUV 4:2:0 (output/yuv.h), which the encoder takes as it is: converted
// here a changed box at a time, they cost the pipe and ffmpeg less than
// RGBA would.
class VideoEncoder {
public:
    ~VideoEncoder();
    // Starts ffmpeg; an ffmpeg that cannot be found or started is an error.
    bool Open(const std::string& path, int width, int height, double fps, std::string* err);
    // A frame converted whole.
    bool Write(const Bitmap& frame, std::string* err);
    // A frame that differs from the one written before only within the boxes
    // (as PanelRun::changed_boxes gives them); the first frame is converted
    // whole whatever the boxes.
    bool Write(const Bitmap& frame, const std::vector<Rect>& changed, std::string* err);
    // Waits for ffmpeg; its failure is an error carrying its last words.
    bool Close(std::string* err);

private:
    std::FILE* pipe_ = nullptr;
    std::string path_, log_path_;
    int width_ = 0, height_ = 0;
    YuvFrame yuv_;
    bool written_ = false;  // a frame is in yuv_
};

// Writes frame_000000.png, frame_000001.png, ... into a folder (made if need be).
class FrameDirWriter {
public:
    bool Open(const std::string& dir, std::string* err);
    bool Write(const Bitmap& frame, std::string* err);

private:
    std::string dir_;
    uint64_t count_ = 0;
};

// Frames done, rate and time left on the terminal: one bar redrawn in place
// on a terminal, plain lines every few seconds otherwise.
class Progress {
public:
    Progress(std::FILE* to, uint64_t total, const std::string& label);
    void Step(uint64_t done);
    void Finish();

private:
    std::FILE* to_;
    uint64_t total_;
    std::string label_;
    bool terminal_;
    uint64_t shown_ = UINT64_MAX;  // frames done when last shown
    std::chrono::steady_clock::time_point start_, last_;
};

}  // namespace panel

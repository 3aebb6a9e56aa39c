#!/usr/bin/env python3
"""Picture-to-sound sync of a recording, measured with an event seen and heard at one moment.

A PulseAudio of its own has a null sink whose monitor is the recording's sound source. At each
event the simulated camera is told (SIGUSR2, with VISTREL_SIMULATED_CAMERA_FLASH set) to send one
white picture at once, and in the same instant a click is written to a low-latency player of
that sink. The AVI is then decoded by ffmpeg: the first white frame and the start of the click
give each event's offset (sound minus picture).

  av_sync.py PROGRAM SECONDS EVENT_SECOND... [--fps N] [--encoder NAME] [--encoder-options TEXT] [--keep FILE]
             [--container avi|mp4|mkv]

The recording is stopped by SIGINT after SECONDS; both count from the moment its file appears. Exits 1 when an event is not
found in both streams or an offset exceeds one frame, 2 when the set-up fails.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

RATE = 48000
CHANNELS = 2
CLICK_MS = 10


def wait_for(check, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if check():
            return
        time.sleep(0.05)
    sys.exit(f"av_sync: {what} did not happen within {seconds} s")


def start_server(env, work):
    log = open(os.path.join(work, "pulse.log"), "w")
    server = subprocess.Popen(
        ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--log-target=stderr",
         "-L", "module-native-protocol-unix",
         "-L", f"module-null-sink sink_name=speaker rate={RATE} channels={CHANNELS}"],
        env=env, stderr=log)
    wait_for(lambda: subprocess.run(["pactl", "info"], env=env, capture_output=True).returncode == 0,
             20, "the sound server's start")
    return server


def click():
    """A 1 kHz square burst, then silence enough to fill the player's start-up buffer."""
    frames = []
    for i in range(RATE * CLICK_MS // 1000):
        value = 24000 if (i * 2000 // RATE) % 2 == 0 else -24000
        frames.append(value.to_bytes(2, "little", signed=True) * CHANNELS)
    return b"".join(frames) + bytes(RATE // 10 * 2 * CHANNELS)


def white_frame_starts(path, fps):
    """Indices of the frames where a run of white frames begins."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:v", "-vf", "scale=32:24",
                          "-fps_mode", "passthrough", "-pix_fmt", "gray", "-f", "rawvideo", "-"],
                         capture_output=True, check=True).stdout
    size = 32 * 24
    starts, was_white = [], False
    for index in range(len(raw) // size):
        white = sum(raw[index * size:(index + 1) * size]) / size > 230
        if white and not was_white:
            starts.append(index)
        was_white = white
    return starts


def video_start(path):
    """Where the pictures begin on the file's timeline, in seconds (0 in an AVI)."""
    text = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=start_time",
                           "-of", "csv=p=0", path], capture_output=True, text=True, check=True).stdout.strip()
    try:
        return float(text)
    except ValueError:
        return 0.0


def click_starts(path):
    """Sample indices where a loud sound begins after at least a fifth of a second of quiet."""
    # Placed on the file's timeline from 0: a stream that starts before or after it is cut or padded.
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:a", "-ac", "1", "-ar", str(RATE),
                          "-af", "aresample=async=1:first_pts=0", "-f", "s16le", "-"], capture_output=True, check=True).stdout
    samples = memoryview(raw).cast("h")
    starts, last_loud = [], -RATE
    for index, value in enumerate(samples):
        if abs(value) > 8000:
            if index - last_loud > RATE // 5:
                starts.append(index)
            last_loud = index
    return starts, len(samples)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("seconds", type=int)
    parser.add_argument("events", type=float, nargs="+")
    parser.add_argument("--fps", type=int, default=30)
    parser.add_argument("--encoder")
    parser.add_argument("--encoder-options")
    parser.add_argument("--keep")
    parser.add_argument("--container", choices=("avi", "mp4", "mkv"), default="avi")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="vistrel-sync-")
    env = dict(os.environ, HOME=os.path.join(work, "home"), XDG_CONFIG_HOME=os.path.join(work, "home", ".config"),
               XDG_RUNTIME_DIR=os.path.join(work, "run"), VISTREL_SIMULATED_CAMERA_FLASH="1")
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "PULSE_SERVER"):
        env.pop(name, None)
    os.makedirs(env["HOME"])
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    server = recorder = player = None
    try:
        server = start_server(env, work)
        output = os.path.join(work, "sync." + args.container)
        command = [args.program, "--record", "--fps", str(args.fps),
                   "--audio", "speaker.monitor", "--output", output]
        if args.encoder:
            command += ["--encoder", args.encoder]
        if args.encoder_options:
            command += ["--encoder-options", args.encoder_options]
        player = subprocess.Popen(["pacat", "--playback", "--device=speaker", "--raw", "--format=s16le",
                                   f"--rate={RATE}", f"--channels={CHANNELS}", "--latency-msec=5"],
                                  env=env, stdin=subprocess.PIPE)
        # The player's stream starts late the first time: it is started here, before the recording.
        player.stdin.write(bytes(RATE // 5 * 2 * CHANNELS))
        player.stdin.flush()
        time.sleep(1)
        recorder = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                    stderr=open(os.path.join(work, "record.log"), "w"))
        wait_for(lambda: os.path.exists(output) or recorder.poll() is not None, 30, "the recording's start")
        started = time.monotonic()
        sound = click()
        for at in args.events:
            time.sleep(max(0.0, started + at - time.monotonic()))
            player.stdin.write(sound)
            player.stdin.flush()
            recorder.send_signal(signal.SIGUSR2)
        # Stopped as a user would stop it: the timed end's beep would reach the same sink.
        time.sleep(max(0.0, started + args.seconds - time.monotonic()))
        recorder.send_signal(signal.SIGINT)
        code = recorder.wait(timeout=120)
        if code != 0:
            print(open(os.path.join(work, "record.log")).read(), file=sys.stderr)
            sys.exit(f"av_sync: the recording ended with {code}")
        if args.keep:
            shutil.copy(output, args.keep)

        frames = white_frame_starts(output, args.fps)
        clicks, samples = click_starts(output)
        print(f"av_sync: {len(frames)} flashes at frames {frames}, {len(clicks)} clicks at samples {clicks}, "
              f"{samples} samples")
        if len(frames) != len(args.events) or len(clicks) != len(args.events):
            print(f"av_sync: FAIL: {len(args.events)} events sent")
            return 1
        first = video_start(output)
        offsets = [(sample / RATE - first - frame / args.fps) * 1000 for frame, sample in zip(frames, clicks)]
        for frame, offset in zip(frames, offsets):
            fits = abs(offset) <= 1000 / args.fps
            print(f"av_sync: event at {frame / args.fps:.3f} s: sound {offset:+.1f} ms from the picture"
                  f"{'' if fits else ' (more than one frame: FAIL)'}")
        print(f"av_sync: mean {sum(offsets) / len(offsets):+.1f} ms, one frame is {1000 / args.fps:.1f} ms")
        return 0 if all(abs(offset) <= 1000 / args.fps for offset in offsets) else 1
    finally:
        for process in (recorder, player, server):
            if process and process.poll() is None:
                process.kill()
                process.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

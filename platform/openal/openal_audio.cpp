#include "platform/openal/openal_audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace {

// The device, the source and its buffers. Written by openal_open on the first thread before the
// housekeeping thread starts; then housekeeping thread only.
struct OpenAL {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    ALuint source = 0;
    ALuint buffers[audio_queue_depth] = {};
    bool queued[audio_queue_depth] = {};
    std::uint64_t done = 0;
    // While nothing is queued or playing the device is paused, so OpenAL's mixer sleeps too.
    // Without ALC_SOFT_pause_device it simply keeps running.
    LPALCDEVICEPAUSESOFT pause = nullptr;
    LPALCDEVICERESUMESOFT resume = nullptr;
    bool paused = false;
};
OpenAL al;

// OpenAL Soft writes its own line when a driver fails to open; the program says what failed in one
// line of its own. Its messages come through when the player asks for them with ALSOFT_LOGLEVEL.
// Start-up only, before any other thread runs.
ALCdevice* open_device_quietly() {
    if (std::getenv("ALSOFT_LOGLEVEL")) return alcOpenDevice(nullptr);
    std::fflush(stderr);
    int kept = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (kept < 0 || null < 0 || dup2(null, STDERR_FILENO) < 0) {
        if (kept >= 0) close(kept);
        if (null >= 0) close(null);
        return alcOpenDevice(nullptr);
    }
    ALCdevice* device = alcOpenDevice(nullptr);
    dup2(kept, STDERR_FILENO);
    close(kept);
    close(null);
    return device;
}

} // namespace

namespace {

void openal_idle(bool idle);

AudioStatus openal_open() {
    al.device = open_device_quietly();
    if (!al.device) return AudioStatus::no_device;
    // One stereo source and no effect sends is all the game uses; fewer sends make each of the
    // voices OpenAL Soft sets up in advance smaller (it makes 256 of them whatever is asked).
    const ALCint attributes[] = {ALC_MONO_SOURCES, 0, ALC_STEREO_SOURCES, 1, ALC_MAX_AUXILIARY_SENDS, 0, 0};
    al.context = alcCreateContext(al.device, attributes);
    if (!al.context) return AudioStatus::no_context;
    alcMakeContextCurrent(al.context);
    alListener3f(AL_POSITION, 0, 0, 0);
    alListener3f(AL_VELOCITY, 0, 0, 0);
    alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
    alGenSources(1, &al.source);
    alGenBuffers(audio_queue_depth, al.buffers);
    // OpenAL Soft's wave file writer does not seek back to the end of its file after a pause, so
    // the next samples overwrite its header: a recording device keeps running instead.
    // (Its plain specifier says only "OpenAL Soft": the full one names the backend.)
    const char* name = alcGetString(al.device, ALC_ALL_DEVICES_SPECIFIER);
    bool records = name && std::string_view(name) == "Wave File Writer";
    if (!records && alcIsExtensionPresent(al.device, "ALC_SOFT_pause_device")) {
        al.pause = reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(al.device, "alcDevicePauseSOFT"));
        al.resume =
            reinterpret_cast<LPALCDEVICERESUMESOFT>(alcGetProcAddress(al.device, "alcDeviceResumeSOFT"));
        if (!al.resume) al.pause = nullptr;
    }
    openal_idle(true); // nothing plays until the first tone
    return AudioStatus::ready;
}

std::uint64_t openal_blocks_done() {
    ALint processed = 0;
    alGetSourcei(al.source, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0; --processed) {
        ALuint name = 0;
        alSourceUnqueueBuffers(al.source, 1, &name);
        for (int i = 0; i < audio_queue_depth; ++i) {
            if (al.buffers[i] == name && al.queued[i]) {
                al.queued[i] = false;
                ++al.done;
            }
        }
    }
    return al.done;
}

bool openal_queue(const std::int16_t* frames, int count) {
    int chosen = -1;
    for (int i = 0; i < audio_queue_depth && chosen < 0; ++i)
        if (!al.queued[i]) chosen = i;
    if (chosen < 0) return false;
    al.queued[chosen] = true;
    alBufferData(al.buffers[chosen], AL_FORMAT_STEREO16, frames, count * 4, 44100);
    alSourceQueueBuffers(al.source, 1, &al.buffers[chosen]);
    ALint state = 0;
    alGetSourcei(al.source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) alSourcePlay(al.source);
    return true;
}

bool openal_playing() {
    ALint state = 0;
    alGetSourcei(al.source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

void openal_idle(bool idle) {
    if (!al.pause || idle == al.paused) return;
    if (idle)
        al.pause(al.device);
    else
        al.resume(al.device);
    al.paused = idle;
}

void openal_close() {
    if (al.device) alcCloseDevice(al.device);
    al.device = nullptr;
}

} // namespace

const SoundOutput openal_sound = {
    .open = openal_open,
    .queue = openal_queue,
    .played = openal_blocks_done,
    .playing = openal_playing,
    .idle = openal_idle,
    .close = openal_close,
};

const SoundOutput openal_sound_or_silence = [] {
    SoundOutput s = openal_sound;
    s.silent_without_device = true;
    return s;
}();

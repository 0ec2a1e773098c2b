/*
 * Plays sound files through an FFmpeg decoder that is loaded from a separate module on first use.
 * Each input creates its decoder lazily, keeps it across opens, and forwards every call to it.
 * While no decoder exists, each call returns a neutral value: 0, empty tags or kErrorNoInput. Open
 * converts the source's path to the native form before passing it on, and keeps the decoder's
 * reason when it fails.
 */
#include "audio/FfmpegInput.h"

#include "audio/ffmpeg/ffaudio_module.h"
#include "audio/xaudio.h"
#include "platform/codepage.h"
#include "platform/module.h"

namespace xaudio {
namespace {

const FfmpegAudioModule* Module() {
    // A static local is set up once per process. A missing symbol leaves it null for good, so
    // every later Open returns kErrorModuleMissing.
    static const FfmpegAudioModule* module = [] {
        auto entry = reinterpret_cast<SobrelFfaudioModuleFn>(platform::ModuleSymbol("ffaudio", "SobrelFfaudioModule"));
        return entry ? entry() : nullptr;
    }();
    return module;
}

}  // namespace

FfmpegInput::~FfmpegInput() = default;

int FfmpegInput::Open(const SoundSource& source) {
    // Closes any earlier song first; the decoder itself is kept and reused.
    Close();
    m_reason.clear();
    if (!m_decoder) {
        const FfmpegAudioModule* module = Module();
        if (module) m_decoder.reset(module->create());
        if (!m_decoder) {
            m_reason = "the FFmpeg sound decoder (libsobrel_ffaudio.so) cannot be loaded";
            return kErrorModuleMissing;
        }
    }
    // Changes only a copy, so the caller's source keeps its own path.
    SoundSource native = source;
    native.path = platform::NativePath(source.path.c_str());
    const int err = m_decoder->Open(native);
    if (err) m_reason = m_decoder->Reason();
    return err;
}

void FfmpegInput::Close() {
    if (m_decoder) m_decoder->Close();
}

long FfmpegInput::Rate() const { return m_decoder ? m_decoder->Rate() : 0; }
int FfmpegInput::Channels() const { return m_decoder ? m_decoder->Channels() : 0; }
long FfmpegInput::Read(int16_t* out, long maxFrames) { return m_decoder ? m_decoder->Read(out, maxFrames) : 0; }
int FfmpegInput::Rewind() { return m_decoder ? m_decoder->Rewind() : int(kErrorNoInput); }
int64_t FfmpegInput::Seek(int64_t frame) { return m_decoder ? m_decoder->Seek(frame) : int64_t(kErrorNoInput); }
int64_t FfmpegInput::Length() { return m_decoder ? m_decoder->Length() : 0; }
SoundInput::Tags FfmpegInput::SongTags() const { return m_decoder ? m_decoder->SongTags() : Tags{}; }

}  // namespace xaudio

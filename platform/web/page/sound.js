// Sound: the program's tone blocks played through Web Audio.
let audio = null; // none until a key: the browser lets sound start from a player's gesture
let audioNext = 0; // where the next block starts, on the audio context's clock
let audioPlayed = 0; // blocks played to their end, told to the program

export function startAudio() {
  if (audio) return;
  const Context = window.AudioContext || window.webkitAudioContext;
  if (!Context) return;
  try {
    audio = new Context({ sampleRate: Module._web_constant(0) });
  } catch (e) {
    audio = new Context();
  }
}

// Tones: each block a buffer source, started where the last one ends, so the stream is gapless.
window.numbersQueueAudio = (pointer, frames) => {
  const samples = Module.HEAP16.subarray(pointer >> 1, (pointer >> 1) + frames * 2);
  startAudio();
  if (!audio) {
    Module._web_audio_blocks_played(++audioPlayed);
    return;
  }
  const buffer = audio.createBuffer(2, frames, Module._web_constant(0));
  const left = buffer.getChannelData(0), right = buffer.getChannelData(1);
  for (let i = 0; i < frames; ++i) {
    left[i] = samples[2 * i] / 32768;
    right[i] = samples[2 * i + 1] / 32768;
  }
  const source = audio.createBufferSource();
  source.buffer = buffer;
  source.connect(audio.destination);
  const start = Math.max(audioNext, audio.currentTime + 0.05);
  source.start(start);
  audioNext = start + frames / Module._web_constant(0);
  source.onended = () => Module._web_audio_blocks_played(++audioPlayed);
};

// Nothing runs while silent: the audio context sleeps between tones.
window.numbersAudioIdle = (idle) => {
  if (!audio) return;
  if (idle) audio.suspend().catch(() => {});
  else audio.resume().catch(() => {});
};

// For the tests, and for a curious player's console.
window.numbersAudioState = () => (audio ? audio.state : 'none');

// The plug-in's sample arrays from the sound the page is playing, on the same
// scale as the Linux program's analyser: two channels of 576 spectrum bytes
// (byte k covers k x 38.28 Hz whatever the sample rate) and two channels of
// 576 waveform bytes.
//
// Window: 1152 samples at 44.1 kHz, Hann-weighted, scaled with the rate and
// zero-padded four times; byte = min(255, floor(4000 x amplitude)), where a
// sine of amplitude a reads a in its bin. Each byte's transform bin is found
// with the Goertzel recurrence, which gives that one bin of the padded
// transform without the others.
"use strict";

(function (global) {
  const referenceRate = 44100;
  const referenceSize = 1152;
  const bins = 576;
  const stepsPerAmplitude = 4000;

  class SpectrumAnalyser {
    constructor(sampleRate) {
      let n = Math.round((referenceSize * sampleRate) / referenceRate);
      if (n < 64) n = 64;
      this.size = n + (n & 1);
      const padded = 4 * this.size;
      const binStep = ((referenceRate / referenceSize) * padded) / sampleRate;
      this.window = new Float64Array(this.size);
      let sum = 0;
      for (let i = 0; i < this.size; ++i) {
        this.window[i] = 0.5 - 0.5 * Math.cos((2 * Math.PI * (i + 0.5)) / this.size);
        sum += this.window[i];
      }
      this.amplitudeScale = (2 / sum) * stepsPerAmplitude;
      // Per byte: 2 cos(w) of its transform bin, or NaN above the Nyquist bin.
      this.coefficients = new Float64Array(bins);
      for (let k = 0; k < bins; ++k) {
        const index = Math.round(k * binStep);
        this.coefficients[k] = index < padded / 2 ? 2 * Math.cos((2 * Math.PI * index) / padded) : NaN;
      }
      this.weighted = new Float64Array(this.size);
    }

    // The samples of one channel ending now (the last `size` are used; fewer
    // read as silence before them) into 576 spectrum bytes and 576 waveform
    // bytes.
    analyse(samples, spectrumOut, waveformOut) {
      const size = this.size;
      const start = samples.length - size;
      for (let i = 0; i < size; ++i) {
        let s = start + i >= 0 ? samples[start + i] : 0;
        if (!Number.isFinite(s)) s = 0;
        this.weighted[i] = s * this.window[i];
      }
      const x = this.weighted;
      for (let k = 0; k < bins; ++k) {
        const c = this.coefficients[k];
        if (Number.isNaN(c)) {
          spectrumOut[k] = 0;
          continue;
        }
        let s1 = 0;
        let s2 = 0;
        for (let i = 0; i < size; ++i) {
          const s0 = x[i] + c * s1 - s2;
          s2 = s1;
          s1 = s0;
        }
        const power = s1 * s1 + s2 * s2 - c * s1 * s2;
        const value = Math.sqrt(Math.max(0, power)) * this.amplitudeScale;
        spectrumOut[k] = value < 255 ? Math.floor(value) : 255;
      }
      for (let i = 0; i < bins; ++i) {
        const f = samples.length - bins + i;
        let s = f >= 0 ? samples[f] : 0;
        if (!Number.isFinite(s)) s = 0;
        let v = Math.round(s * 127);
        if (v > 127) v = 127;
        if (v < -128) v = -128;
        waveformOut[i] = v & 0xff;
      }
    }
  }

  // The energy the plug-in takes from channel 0: bytes 0..287 summed / 3000.
  function spectrumEnergy(spectrum) {
    let sum = 0;
    for (let i = 0; i < 288; ++i) sum += spectrum[i];
    return sum / 3000;
  }

  global.QuavertixSpectrum = { SpectrumAnalyser, spectrumEnergy, bins };
})(window);

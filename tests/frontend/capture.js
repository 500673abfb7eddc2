// One capture as the page sees it: a listener on the audio event that decodes every chunk,
// with the counts and times that the meter, the reports and the tests read.
'use strict';

class Capture {
  constructor(bridge, onChunk = () => {}) {
    this.bridge = bridge;
    this.stream = new PcmStream();
    this.onChunk = onChunk;
    this.events = 0;
    this.lastEventAt = null;  // performance.now() of the newest event
    this.recent = [];         // arrival times within the last second, for the event rate
    this.listenerId = null;
  }

  async listen() {
    this.listenerId = await this.bridge.listen(AUDIO_EVENT, ANY_TARGET, (event) => {
      const now = performance.now();
      const chunk = this.stream.push(event.payload);
      this.events++;
      this.lastEventAt = now;
      this.recent.push(now);
      while (this.recent[0] < now - 1000) this.recent.shift();
      this.onChunk(chunk, now);
    });
    return this.listenerId;
  }

  eventsPerSecond() {
    const now = performance.now();
    return this.recent.filter((t) => t >= now - 1000).length;
  }

  start(sourceId) {
    return this.bridge.call('start_process_audio', {sourceId});
  }

  stop() {
    return this.bridge.call('stop_process_audio_command');
  }

  // Level and frequencies over the newest window of the left channel.
  analysis() {
    const samples = this.stream.window();
    return {
      dominantHz: dominantFrequency(samples),
      levelDb: this.stream.levelDb(),
      magnitude440: magnitudeAt(samples, 440),
      magnitude1000: magnitudeAt(samples, 1000),
    };
  }
}

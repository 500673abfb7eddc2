// The page API that the client injects, as the stand-in front end uses it: command calls that
// count their answers and keep every refusal text, and event listeners.
'use strict';

class PageBridge {
  constructor(onChange = () => {}) {
    this.answered = 0;
    this.refusals = [];  // {command, text}, in arrival order
    this.onChange = onChange;
  }

  static available() {
    return typeof window.__MORVY_INTERNALS__?.invoke === 'function';
  }

  async call(command, args) {
    try {
      const reply = await window.__MORVY_INTERNALS__.invoke(command, args);
      this.answered++;
      return reply;
    } catch (failure) {
      this.answered++;
      const text = typeof failure === 'string' ? failure : String(failure);
      this.refusals.push({command, text});
      throw text;
    } finally {
      this.onChange();
    }
  }

  // Resolves to the listener's event id.
  listen(event, target, handler) {
    const id = window.__MORVY_INTERNALS__.transformCallback(handler);
    return this.call('plugin:event|listen', {event, target, handler: id});
  }

  unlisten(event, eventId) {
    window.__MORVY_EVENT_PLUGIN_INTERNALS__.unregisterListener(event, eventId);
    return this.call('plugin:event|unlisten', {event, eventId});
  }
}

const ANY_TARGET = Object.freeze({kind: 'Any'});
const AUDIO_EVENT = 'native-process-audio';

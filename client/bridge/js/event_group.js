Object.defineProperty(window, '__MORVY_EVENT_PLUGIN_INTERNALS__', {
  value: { unregisterListener: {{@unregister_listener}} },
});

(function () {
  // Only an isolation application has an isolation origin, whose frame would see every message
  // first; without one, messages go straight to the transport.
  const isolationOrigin = {{@isolation_origin}};
  if (isolationOrigin !== '') throw new Error('an isolation origin needs the isolation pattern');
  Object.defineProperty(window.__MORVY_INTERNALS__, 'ipc', {
    value: Object.freeze((message) => window.__MORVY_INTERNALS__.postMessage(message)),
  });
})();

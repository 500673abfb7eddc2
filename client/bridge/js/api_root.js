// The root of the page API; the scripts after this one add its members.
Object.defineProperty(window, 'isMorvy', { value: true });
if (!window.__MORVY_INTERNALS__) {
  Object.defineProperty(window, '__MORVY_INTERNALS__', { value: { plugins: {} } });
}

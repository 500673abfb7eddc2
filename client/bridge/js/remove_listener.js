{
  // The page's registry entry stays; only its callback goes.
  const registry = window['__internal_unstable_listeners_object_id__'];
  const listeners = registry && registry[event];
  if (listeners) window.__MORVY_INTERNALS__.unregisterCallback(listeners[eventId].handlerId);
}

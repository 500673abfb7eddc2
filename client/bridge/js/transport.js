// Sends a call over the invoke endpoint, or as a posted message once the endpoint has failed in
// this document. The invoke key lives only in this closure.
(function () {
  const osName = {{@os_name}};
  const fetchChannelDataCommand = {{@channel_fetch_command}};
  const invokeKey = {{@invoke_key}};
  const serialize = {{@serializer}};
  // Windows web views serve the endpoint for every call; elsewhere only channel data is fetched
  // over it.
  const endpointFirst = osName === 'windows';
  let customProtocolIpcFailed = false;

  function readResponse(response, callback, error) {
    const id = response.headers.get('Morvy-Response') === 'ok' ? callback : error;
    const contentType = (response.headers.get('Content-Type') || '').split(',')[0];
    let body;
    if (contentType === 'application/json') {
      body = response.json();
    } else if (contentType === 'text/plain') {
      body = response.text();
    } else {
      body = response.arrayBuffer();
    }
    return body.then((value) => ({ id, value }));
  }

  function sendOverEndpoint(message) {
    const { cmd, callback, error, payload, options } = message;
    const { contentType, data } = serialize(payload);
    const headers = new Headers((options && options.headers) || {});
    headers.set('Content-Type', contentType);
    headers.set('Morvy-Callback', callback);
    headers.set('Morvy-Error', error);
    headers.set('Morvy-Invoke-Key', invokeKey);
    fetch(window.__MORVY_INTERNALS__.convertFileSrc(cmd, 'ipc'), {
      method: 'POST',
      body: data,
      headers,
    })
      .then((response) => readResponse(response, callback, error))
      // The callback runs outside the failure branch: a failing callback must not send the call
      // a second time.
      .then(
        ({ id, value }) => window.__MORVY_INTERNALS__.runCallback(id, value),
        (reason) => {
          console.warn(
            'IPC custom protocol failed, Morvy will now use the postMessage interface instead',
            reason,
          );
          customProtocolIpcFailed = true;
          sendAsMessage(message);
        },
      );
  }

  function sendAsMessage(message) {
    const { cmd, callback, error, payload, options } = message;
    const { data } = serialize({
      cmd,
      callback,
      error,
      options: { ...options, customProtocolIpcBlocked: true },
      payload,
      __MORVY_INVOKE_KEY__: invokeKey,
    });
    window.ipc.postMessage(data);
  }

  function postMessage(message) {
    if (!customProtocolIpcFailed && (endpointFirst || message.cmd === fetchChannelDataCommand)) {
      sendOverEndpoint(message);
    } else {
      sendAsMessage(message);
    }
  }

  Object.defineProperty(window.__MORVY_INTERNALS__, 'postMessage', { value: postMessage });
})();

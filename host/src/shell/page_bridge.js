// The page interface of the Glimmerleaf window shell, injected into documents of the
// shell's own origin before the page's script runs. Every service travels as one
// command call; the shell's own ones are named "plugin:{module}|{command}".
(() => {
  'use strict';
  const channel = window.webkit?.messageHandlers?.glimmerleaf;
  if (!channel || window.hostBridge) return;

  const WINDOW_LABEL = 'main';
  const CLOSE_REQUESTED = 'glimmerleaf://close-requested';

  const errorText = (error) => (error instanceof Error ? error.message : String(error));

  // The shell sends a command's error text as a JSON string, so that every character of it
  // arrives; a refusal of WebKit's own comes as plain text.
  function hostErrorText(error) {
    const raw = errorText(error);
    try {
      const text = JSON.parse(raw);
      if (typeof text === 'string') return text;
    } catch {
      // Not JSON: WebKit's own text.
    }
    return raw;
  }

  // Resolves with the command's JSON answer, rejects with its error text (a string). The
  // answer comes as JSON text and is parsed here, so its members keep the host's order.
  function invoke(command, args = {}) {
    let argsJson;
    try {
      argsJson = JSON.stringify(args ?? {}) ?? '{}';
    } catch (error) {
      return Promise.reject(errorText(error));
    }
    return channel.postMessage({ command: String(command), args: argsJson }).then(
      (answerJson) => JSON.parse(answerJson),
      (error) => { throw hostErrorText(error); });
  }

  const handlers = new Map();
  let lastListenerId = 0;

  // Settles once the shell has registered the listener; resolves with a function that
  // removes it again. The handler receives each event's JSON payload.
  async function listen(event, handler) {
    const name = String(event);
    const id = ++lastListenerId;
    handlers.set(id, handler);
    try {
      await invoke('plugin:event|listen', { event: name, handler: id });
    } catch (error) {
      handlers.delete(id);
      throw error;
    }
    return () => {
      if (!handlers.delete(id)) return Promise.resolve();
      return invoke('plugin:event|unlisten', { event: name, eventId: id });
    };
  }

  // Called by the shell with the ids of the listeners an event is for.
  function deliver(event, ids, payload) {
    for (const id of ids) {
      const handler = handlers.get(id);
      if (!handler) continue;
      try {
        Promise.resolve(handler(payload)).catch((error) => console.error(error));
      } catch (error) {
        console.error(error);
      }
    }
  }

  const windowCommand = (command) => invoke(`plugin:window|${command}`, { label: WINDOW_LABEL });

  // The handler may cancel the request with event.preventDefault(); otherwise the
  // window is destroyed once the handler has finished.
  function onCloseRequested(handler) {
    return listen(CLOSE_REQUESTED, async () => {
      let prevented = false;
      try {
        await handler({ event: CLOSE_REQUESTED, preventDefault: () => { prevented = true; } });
      } finally {
        if (!prevented) await windowCommand('destroy');
      }
    });
  }

  const currentWindow = Object.freeze({
    label: WINDOW_LABEL,
    startDragging: () => windowCommand('start_dragging'),
    toggleMaximize: () => windowCommand('internal_toggle_maximize'),
    close: () => windowCommand('close'),
    destroy: () => windowCommand('destroy'),
    onCloseRequested,
  });

  const shortcutCommand = (command, args) => invoke(`plugin:global-shortcut|${command}`, args);

  const bridge = Object.freeze({
    invoke,
    event: Object.freeze({ listen }),
    window: Object.freeze({ getCurrent: () => currentWindow }),
    globalShortcut: Object.freeze({
      register: (shortcut) => shortcutCommand('register', { shortcuts: [shortcut] }),
      unregister: (shortcut) => shortcutCommand('unregister', { shortcuts: [shortcut] }),
      unregisterAll: () => shortcutCommand('unregister_all', {}),
      isRegistered: (shortcut) => shortcutCommand('is_registered', { shortcut }),
    }),
  });

  // A left press on an element that itself carries data-drag-region moves the window;
  // the second press of a double click toggles maximize instead. The view goes on
  // counting clicks while presses follow each other quickly, so a double click right
  // after another one arrives as the third and fourth: every even count is a double
  // click, and no later press starts a move. Capturing, so the page's own handlers
  // cannot swallow it.
  document.addEventListener('mousedown', (event) => {
    const target = event.target;
    const marker = target instanceof Element ? target.getAttribute('data-drag-region') : null;
    if (event.button !== 0 || marker === null || marker === 'false') return;
    event.preventDefault();
    if (event.detail % 2 === 0) windowCommand('internal_toggle_maximize').catch(() => {});
    else if (event.detail <= 1) windowCommand('start_dragging').catch(() => {});
  }, true);

  Object.defineProperty(window, '__glimmerleafDeliverEvent', { value: deliver });
  Object.defineProperty(window, 'hostBridge', { value: bridge, enumerable: true });
})();

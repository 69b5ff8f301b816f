// The cursor's blink: it draws the cursor's 8 x 1 pixels on a layer of the frame's own 640 x 400 at
// each of the program's 256 ms phases, so that they scale onto the same device pixels as the text. On a
// worker of its own (the canvas handed over as an OffscreenCanvas) the page's own thread does
// nothing while the game waits, and no animation holds key events to the page's frames. Where the
// page may start no worker (a sandboxed frame, a page from disk) the page runs the same blink on
// its own thread.
export function cursorBlink() {
  let context = null;
  let colour = '#aaaaaa';
  let origin = 0;      // absolute time (timeOrigin + now) at the start of a blink cycle
  let visible = false; // the program shows a cursor
  let held = false;    // Pause holds the blink in its phase
  let drawn = null;    // what the canvas holds: true shown, false hidden
  let timer = null;
  let x = 0, y = 0;    // the cursor's top left in frame pixels

  const now = () => performance.timeOrigin + performance.now();

  function draw(shown) {
    if (!context || shown === drawn) return;
    drawn = shown;
    context.clearRect(x, y, 8, 1);
    if (shown) {
      context.fillStyle = colour;
      context.fillRect(x, y, 8, 1);
    }
  }

  function flip() {
    timer = null;
    if (!visible || held) return;
    const into = (((now() - origin) % 512) + 512) % 512;
    draw(into >= 256);
    timer = setTimeout(flip, 256 - (into % 256) + 1);
  }

  // What the page says: { canvas } once, then { held } (Pause: the blink stops in its phase, as
  // every frame is held), { shown: false } (erased at once, whatever the phase drew last), or
  // { shown: true, colour, origin, x, y } (a new place: the old one erased).
  return (m) => {
    if (m.canvas) {
      context = m.canvas.getContext('2d');
      return;
    }
    if (timer !== null) clearTimeout(timer);
    timer = null;
    if (m.held !== undefined) {
      held = m.held;
    } else if (!m.shown) {
      draw(false);
      visible = false;
    } else {
      draw(false);
      colour = m.colour;
      origin = m.origin;
      x = m.x;
      y = m.y;
      drawn = null;
      visible = true;
    }
    // The phase the program is in, drawn at once (a new place, the end of a hold), then each next.
    if (visible && !held) flip();
  };
}

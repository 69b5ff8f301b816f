// The cursor's worker (built as cursor.js): the blink, told what to draw by the page's messages.
import { cursorBlink } from './cursor_blink.js';

const take = cursorBlink();
onmessage = (event) => take(event.data);

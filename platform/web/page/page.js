// The page around the game, its parts one module a job, built into the one classic script page.js
// (a classic script loads where a page from disk or a sandboxed frame is refused every fetch).
import './keys.js';
import './sound.js';
import './boxes.js';
import './table.js';
import './waits.js';
import { start } from './start.js';

start();

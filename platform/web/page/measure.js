// The page as ./bench.sh builds it: the whole page, and when frames reach the canvas and the screen
// (the paint, the next animation frame after it, and the first row the frame was taken with). The
// shipped page does not import this.
import './page.js';
import { hooks, rowText } from './screen.js';

hooks.painted = () => {
  window.numbersLastPaint = performance.now();
  const firstRow = rowText(1);
  requestAnimationFrame(() => {
    const shown = performance.now();
    window.numbersLastFrameShown = shown;
    window.numbersLastFrameRow = firstRow;
    if (window.numbersQuestionShown === undefined && firstRow.startsWith('numbers--')) window.numbersQuestionShown = shown;
  });
};

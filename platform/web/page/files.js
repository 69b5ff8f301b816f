// The build's own files, which the page loads: index.html names them on page.js's script element,
// where the build writes each one's name, which is made from its content. So a page loads only the
// files of its own build, whatever a browser or a host kept of another.
const named = document.currentScript.dataset;
export const files = { runtime: named.runtime, program: named.program, copy: named.copy, cursor: named.cursor };

// Appended to quavertix.js: the module's function table for the page, which
// calls the module records' Init, Render and Quit through their pointers.
Module["functionTable"] = function () {
  return wasmTable;
};

// The WebGL error flag of the module's context (0 when none is current),
// for the page's tests.
Module["webGlError"] = function () {
  return typeof GLctx !== "undefined" && GLctx ? GLctx.getError() : 0;
};

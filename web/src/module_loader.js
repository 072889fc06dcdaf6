// The WebAssembly module is fetched and compiled once, by the page; the page and each worker make
// their own instance of that compiled module (a WebAssembly.Module crosses to a worker in a
// message), so that no second copy is fetched.
import load_peg_trees from 'peg-trees-wasm';

export function compile_module() {
  return WebAssembly.compileStreaming(fetch(new URL('peg_trees_web.wasm', location.href)));
}

export function instantiate(module) {
  return load_peg_trees({
    instantiateWasm(imports, done) {
      WebAssembly.instantiate(module, imports).then((instance) => done(instance, module));
      return {};
    },
  });
}

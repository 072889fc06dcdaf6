// The page's side of the worker: requests by kind, each answered once; a newer request of a kind
// overtakes an older one, whose answer is dropped.
export class worker_client {
  constructor(wasm_module) {
    this.worker = new Worker('worker.js', { type: 'module' });
    this.worker.postMessage({ module: wasm_module });
    this.request_id = 0;
    this.answers = new Map(); // kind -> {id, resolve} of the newest request
    this.worker.addEventListener('message', ({ data }) => {
      const wanted = this.answers.get(data.kind);
      if (wanted && wanted.id === data.id) {
        this.answers.delete(data.kind);
        wanted.resolve(data);
      }
    });
  }

  // Resolves to the worker's answer, or never when a newer request of the same kind overtakes
  // it. `fields` must not hold `kind` or `id`.
  ask(kind, fields) {
    const id = ++this.request_id;
    return new Promise((resolve) => {
      this.answers.set(kind, { id, resolve });
      this.worker.postMessage({ kind, id, ...fields });
    });
  }
}

// Serves the built site on http://127.0.0.1:PORT until the process is stopped (Ctrl-C, or a
// signal); it reads nothing from standard input, so it runs as well without a terminal. A port
// already taken is an error, with a non-zero exit status.
//   node serve.mjs --site DIR [--port 8000]
import { options, serve } from '../tests/harness.mjs';

const settings = options({ port: { type: 'string', default: '8000' } });
try {
  const server = await serve(settings.site, Number(settings.port));
  console.log(`serving ${settings.site} on ${server.url} (Ctrl-C stops)`);
  for (const signal of ['SIGINT', 'SIGTERM']) {
    process.on(signal, async () => {
      await server.close();
      process.exit(0);
    });
  }
} catch (error) {
  console.error(`serve: cannot serve on 127.0.0.1:${settings.port}: ${error.message}`);
  process.exit(1);
}

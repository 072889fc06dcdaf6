// Browser tests of the playground: links that open what the page showed.
import assert from 'node:assert/strict';
import { test } from 'node:test';

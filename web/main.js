// Page start-up: title and version texts first, then everything else as its parts arrive.
import { initAppTitle } from './workspace/app-title.js';

initAppTitle();

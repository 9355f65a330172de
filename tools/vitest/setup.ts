// Every test file: the screens' waits give a loaded machine (CI runs page tests beside
// the host's builds) ten seconds before calling an outcome missing.
import { configure } from '@testing-library/dom';

configure({ asyncUtilTimeout: 10_000 });

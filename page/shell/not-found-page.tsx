// The page of an address that matches no route, in the kit's compact centred layout.
import Button from '@mui/material/Button';
import Typography from '@mui/material/Typography';
import { m } from 'framer-motion';
import { useEffect } from 'react';
import { Link } from 'react-router';
import { PageNotFoundIllustration } from '../kit/illustrations/page-not-found-illustration';
import { SimpleLayout } from '../kit/layout/simple-layout';
import { bounceVariants, staggerVariants } from '../kit/motion/variants';
import { appConfig } from '../backend/app-config';

const entrance = bounceVariants('in');

export default function NotFoundPage() {
  useEffect(() => {
    const before = document.title;
    document.title = `Página no encontrada | Error - ${appConfig.appName}`;
    return () => {
      document.title = before;
    };
  }, []);

  return (
    <SimpleLayout slotProps={{ content: { compact: true } }}>
      <m.div variants={staggerVariants()} initial="initial" animate="animate" style={{ display: 'contents' }}>
        <m.div variants={entrance}>
          <Typography variant="h3" component="h1" sx={{ mb: 2 }}>
            Página no encontrada
          </Typography>
        </m.div>
        <m.div variants={entrance}>
          <Typography sx={{ color: 'text.secondary' }}>
            No pudimos encontrar la página que busca. Revise que la dirección esté bien escrita.
          </Typography>
        </m.div>
        <m.div variants={entrance}>
          <PageNotFoundIllustration sx={{ my: { xs: 5, sm: 10 }, mx: 'auto' }} />
        </m.div>
        <Button component={Link} to="/" size="large" variant="contained">
          Ir al inicio
        </Button>
      </m.div>
    </SimpleLayout>
  );
}

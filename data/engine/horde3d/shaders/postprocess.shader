[[PARAMETERS]]
// Bloom: the bright parts of the scene, blurred at a quarter of its size and added back.
// The environment sets the bright pass (postBloom.material) and the tint (postFinal.material).
float4 bloomParams = {0.7, 0.8, 0.0, 0.0}; // (unused), strength
float4 colorParams = {1.05, 1.1, 0.35, 0.0}; // saturation, contrast around 0.5, vignette strength
float4 hdrBrightThres = {0.7, 0.0, 0.0, 0.0};
float4 hdrBrightOffset = {0.0, 0.0, 0.0, 0.0}; // glow of the whole picture
float4 bloomGreyscale = {0.0, 0.0, 0.0, 0.0}; // 1: the glow carries no colour
float4 coloringPfxParams = {0.0, 0.0, 0.0, 1.0}; // colour added, then the picture scaled
// Screen-aligned passes gain nothing from anisotropic filtering, which a sampler otherwise has at
// 8x and which costs every pixel of these full-screen passes several texture reads. The final pass
// reads the scene (sceneMap) texel for texel, where filtering changes nothing but the cost; the
// bright pass, the blur (buf0) and the glow's way back up to the full size (buf1) need it.
sampler2D sceneMap = sampler_state { Address = Clamp; Filter = None; MaxAnisotropy = 1; };
sampler2D buf0 = sampler_state { Address = Clamp; Filter = Bilinear; MaxAnisotropy = 1; };
sampler2D buf1 = sampler_state { Address = Clamp; Filter = Bilinear; MaxAnisotropy = 1; };
sampler2D vignetteMap = sampler_state { Address = Clamp; Filter = Bilinear; MaxAnisotropy = 1; };

[[CONTEXTS]]
context BRIGHTPASS
{
	VertexShader = compile VS_QUAD;
	PixelShader = compile FS_BRIGHTPASS;
	ZWriteEnable = false;
	ZEnable = false;
	CullMode = None;
}

context BLUR_H
{
	VertexShader = compile VS_QUAD;
	PixelShader = compile FS_BLUR_H;
	ZWriteEnable = false;
	ZEnable = false;
	CullMode = None;
}

context BLUR_V
{
	VertexShader = compile VS_QUAD;
	PixelShader = compile FS_BLUR_V;
	ZWriteEnable = false;
	ZEnable = false;
	CullMode = None;
}

context FINAL
{
	VertexShader = compile VS_QUAD;
	PixelShader = compile FS_FINAL;
	ZWriteEnable = false;
	ZEnable = false;
	CullMode = None;
}

[[VS_QUAD]]
// The renderer's screen triangle spans (0, 0) to (2, 2); its positions are the texture coordinates.
uniform mat4 projMat;
attribute vec3 vertPos;
varying vec2 texCoords;

void main()
{
	texCoords = vertPos.xy;
	gl_Position = projMat * vec4(vertPos, 1.0);
}

[[FS_BRIGHTPASS]]
precision highp float;
uniform sampler2D buf0;
uniform vec4 hdrBrightThres;
uniform vec4 hdrBrightOffset;
uniform vec4 bloomGreyscale;
varying vec2 texCoords;

void main()
{
	vec3 c = texture2D(buf0, texCoords).rgb;
	float luma = dot(c, vec3(0.299, 0.587, 0.114));
	float bright = max(luma - hdrBrightThres.x, 0.0) / max(1.0 - hdrBrightThres.x, 0.001) + hdrBrightOffset.x;
	vec3 glow = mix(c, vec3(luma), clamp(bloomGreyscale.x, 0.0, 1.0)) * max(bright, 0.0);
	gl_FragColor = vec4(glow, 1.0);
}

[[FS_BLUR_H]]
// Nine-tap Gaussian weights in five reads: taps between two texels read both through the bilinear
// filter.
precision highp float;
uniform sampler2D buf0;
uniform vec2 frameBufSize;
varying vec2 texCoords;

void main()
{
	vec2 d = vec2(1.0 / frameBufSize.x, 0.0);
	vec3 c = texture2D(buf0, texCoords).rgb * 0.2270;
	c += (texture2D(buf0, texCoords - 1.3846 * d).rgb + texture2D(buf0, texCoords + 1.3846 * d).rgb) * 0.3162;
	c += (texture2D(buf0, texCoords - 3.2308 * d).rgb + texture2D(buf0, texCoords + 3.2308 * d).rgb) * 0.0703;
	gl_FragColor = vec4(c, 1.0);
}

[[FS_BLUR_V]]
precision highp float;
uniform sampler2D buf0;
uniform vec2 frameBufSize;
varying vec2 texCoords;

void main()
{
	vec2 d = vec2(0.0, 1.0 / frameBufSize.y);
	vec3 c = texture2D(buf0, texCoords).rgb * 0.2270;
	c += (texture2D(buf0, texCoords - 1.3846 * d).rgb + texture2D(buf0, texCoords + 1.3846 * d).rgb) * 0.3162;
	c += (texture2D(buf0, texCoords - 3.2308 * d).rgb + texture2D(buf0, texCoords + 3.2308 * d).rgb) * 0.0703;
	gl_FragColor = vec4(c, 1.0);
}

[[FS_FINAL]]
// The scene (sceneMap) plus its bloom (buf1); with _FLAG_COLORING_AND_VIGNETTE also a colour grade
// and darkened corners, and with _F01_VignetteMap (an environment that names a vignette picture)
// the picture over them: read only then, as a read of every pixel is dear on a software rasteriser.
precision highp float;
uniform sampler2D sceneMap;
uniform sampler2D buf1;
uniform vec4 bloomParams;
uniform vec4 colorParams;
uniform vec4 coloringPfxParams;
uniform sampler2D vignetteMap;
varying vec2 texCoords;

void main()
{
	vec3 c = texture2D(sceneMap, texCoords).rgb + texture2D(buf1, texCoords).rgb * bloomParams.y;
#ifdef _FLAG_COLORING_AND_VIGNETTE
	float luma = dot(c, vec3(0.299, 0.587, 0.114));
	c = mix(vec3(luma), c, colorParams.x);
	c = (c - 0.5) * colorParams.y + 0.5;
	c = (c + coloringPfxParams.rgb) * coloringPfxParams.w;
	vec2 fromCentre = texCoords - 0.5;
	c *= 1.0 - colorParams.z * dot(fromCentre, fromCentre) * 2.0;
#ifdef _F01_VignetteMap
	c *= texture2D(vignetteMap, texCoords).rgb;
#endif
#endif
	gl_FragColor = vec4(clamp(c, 0.0, 1.0), 1.0);
}
